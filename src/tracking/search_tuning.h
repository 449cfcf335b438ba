#pragma once

namespace velkor {

// The tuning numbers of the per-frame fish search. Sizes given as fractions are multiples of
// size_fish, the fish's area in pixels, so they fit every zoom; of the sizes given in pixels,
// those that suit only a small fish grow with a larger one (see fixed_sizes_up_to).
struct SearchTuning {
    // Regions smaller than this are noise: the labelling drops them, and a fish body below it
    // gets no tail point.
    double min_region_fraction = 0.1;

    // Whole-frame search: a pixel is foreground when it differs from the background by more
    // than foreground_grey_difference grey levels and its foreground_patch x foreground_patch
    // neighbourhood differs in pattern by at least foreground_pattern_distance (unit-length
    // patches), which ignores changes of lighting that scale a patch as a whole.
    int foreground_patch = 5;
    double foreground_grey_difference = 10.0;
    double foreground_pattern_distance = 0.08;
    // A frame with fewer foreground pixels than size_fish / this shows no fish...
    int foreground_min_divisor = 3;
    // ... or fewer than a fish's outline gives, should that be less: inside an evenly dark fish
    // the patches see no pattern, so only a band along the outline stands out, as deep as the
    // patch reaches (this many pixels), and the outline of a disc of size_fish pixels is the
    // shortest a fish can have. The band grows with the outline, the area with its square: above
    // 452 pixels (for a band of 2) size_fish / 3 is more than an evenly dark fish may give, and
    // the outline's count is asked instead. 0 asks size_fish / foreground_min_divisor always.
    double foreground_outline_band = 2.0;

    // The dark core grown from the darkest spot stops after the pass that passes this many
    // times size_fish: the whole frame may hold several dark blobs, so it may grow further than
    // in the window, where the region is already the fish.
    double whole_core_fraction = 1.5;
    double window_core_fraction = 0.4;

    // The head point is refined by matching a Gaussian blob of this sigma and patch size within
    // head_match_search around the peeled head, on the background difference.
    double head_match_sigma = 5.0;
    int head_match_patch = 25;
    int head_match_search = 9;

    // The search window is this fraction of the aquarium box each way, big enough to hold the
    // fish after a fast move and small enough to keep other dark things out...
    int window_divisor = 3;
    // ... but never more than this many times sqrt(size_fish) each way: Otsu's threshold in the
    // window needs the fish to be more than a few hundredths of a percent of it, or it splits
    // the noise instead (a 10-pixel fish is lost in a third of a 3840 x 2160 frame). At 64 the
    // fish is at least 1/4096 of the window; 0 sets no bound.
    double window_max_side_per_root = 64.0;
    // Window regions below this many pixels are specks, never the fish.
    int window_min_region = 20;
    // The eroded window mask is used only while it keeps this many times size_fish pixels; a
    // thin fish would otherwise vanish under the erosion.
    double erosion_keep_fraction = 1.5;

    // Picking the fish among window regions: scores count only when the largest region holds
    // at least score_min_fraction x size_fish pixels; a runner-up above rival_score_ratio of the
    // best score competes, by size when the sizes differ rival_size_ratio times or more, else
    // by closeness to the aquarium centre.
    double score_min_fraction = 0.3;
    double rival_score_ratio = 0.8;
    double rival_size_ratio = 1.5;

    // Tail point: among the strongest min-eigenvalue corners of the body, the farthest from the
    // head. Few corners spaced apart are enough, as the tail tip is always a strong one.
    int tail_max_corners = 10;
    double tail_corner_quality = 0.02;
    double tail_corner_min_distance = 5.0;
    int tail_corner_block = 2;

    // The pixel sizes above suit a small fish. The dark core reaches 3 pixels per pass, enough
    // for a head of about 3 pixels' radius (a fish of some 60 pixels): on an evenly dark head the
    // grey levels fall in random order, and what the core cannot reach at its level is lost, so
    // a larger head is covered in patches, the core creeps into the body and the head drifts
    // back along it. The 5-pixel Gaussian fits a head of about 7 pixels' radius (some 300
    // pixels); on a larger head it slides to the snout. The peel with K5 alone lets a body lying
    // aslant outlast a head a little wider. Fish of up to fixed_sizes_up_to pixels keep the sizes
    // as they always were, and with them the results of every set-up made so far; a larger fish
    // gets the core's reach and seed block and the tail corners' spacing grown by
    // sqrt(size_fish / sized_core_reference), the Gaussian's sigma, patch and search by
    // sqrt(size_fish / head_match_reference) (never below their own), the head peeled alike in
    // every direction and rounded rather than truncated, and a window of at least
    // window_min_side_per_root x sqrt(size_fish) each way. The closings keep their 3 pixels: a
    // core that reaches across the head leaves no wider gaps, and what an evenly dark fish's
    // outline encloses in the whole frame is filled as a hole.
    int fixed_sizes_up_to = 200;
    double sized_core_reference = 60.0;
    double head_match_reference = 300.0;
    double window_min_side_per_root = 4.0;
};

}  // namespace velkor
