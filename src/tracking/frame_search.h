#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "tracking/Labeling.h"
#include "tracking/head.h"
#include "tracking/search_tuning.h"

namespace velkor {

struct FishPosition {
    cv::Point head;
    cv::Point tail;
};

// The pixel sizes the search works with for one fish size (see SearchTuning): those of the
// tuning up to fixed_sizes_up_to pixels, grown with the fish's linear size beyond.
struct SearchSizes {
    int foreground_need = 0;   // whole-frame foreground pixels that show a fish
    int core_reach = 3;        // a candidate joins the dark core this near to it
    int core_seed_block = 4;   // side of the block whose sum picks the core's seed
    int fill_holes_up_to = 0;  // holes of the whole-frame foreground filled up to this size (0: none)
    Peel peel = Peel::Cross;
    double head_match_sigma = 5.0;
    int head_match_patch = 25;
    int head_match_search = 9;
    int head_match_stride = 1;  // the patch read at every this many pixels (see gaussianMatching)
    double tail_corner_min_distance = 5.0;
    cv::Size window;  // the search window
};

// The sizes for a fish of size_fish pixels searched in boxarea of a frame of frame pixels.
SearchSizes searchSizes(const SearchTuning& tuning, int size_fish, const cv::Rect& boxarea, cv::Size frame);

// What the window search knows of one labelled region when it picks the fish.
struct RegionCandidate {
    int pixels = 0;
    int score = 0;     // largest background difference over the region
    cv::Point centre;  // bounding-box centre, truncated
};

// The label (1-based) of the fish among the regions of a window, largest region first. Scores
// count only when the largest region holds at least score_min_fraction x size_fish pixels; a
// runner-up above rival_score_ratio of the best score competes, by size when the sizes differ
// by rival_size_ratio times or more, else by closeness to aquarium_centre (window coordinates;
// the runner-up wins a tie).
int chooseFishRegion(const std::vector<RegionCandidate>& regions, int size_fish, cv::Point aquarium_centre,
                     const SearchTuning& tuning = SearchTuning());

// The search window of size `window` centred on `centre`, kept inside the frame.
cv::Rect placeSearchWindow(cv::Point centre, cv::Size window, int width0, int height0);

// The window as it is used: moved up and left so it stays off the last row and column.
cv::Rect clampSearchWindow(const cv::Rect& window, int width0, int height0);

// The corner of a 0/255 body image farthest from head (the first of equally far ones), the
// corners min_distance apart (tail_corner_min_distance when 0). Returns false and leaves tail
// unchanged when no corner lies off the head.
bool tailPoint(const cv::Mat& body, cv::Point head, cv::Point& tail,
               const SearchTuning& tuning = SearchTuning(), double min_distance = 0.0);

// The per-frame search of one tracking run: whole-frame search until the fish is found, then a
// search window that follows it, back to the whole frame whenever it is lost. Keeps every
// scratch image between frames so a run allocates nothing per frame once it has started.
class FrameSearch {
public:
    struct Settings {
        cv::Rect boxarea;
        cv::Rect aquabox;
        int size_fish = 300;
        int bin_threshold = 1;
        bool use_binval = false;
        SearchTuning tuning;
        // The search window is at least this wide and high (within boxarea), whatever the tuning.
        int min_window_side = 0;
    };

    // background: the background restricted to boxarea, the frame's size and 8-bit grey.
    FrameSearch(const cv::Mat& background, const Settings& settings);

    // Searches one grey frame (restricted to boxarea) in the current mode; on success stores the
    // head and tail in video pixels and moves the window onto the fish, otherwise falls back to
    // whole-frame mode and leaves position unchanged.
    bool search(const cv::Mat& grey, FishPosition& position);

    bool wholeFrameSearch(const cv::Mat& grey, FishPosition& position);
    bool windowSearch(const cv::Mat& grey, FishPosition& position);

    bool windowMode() const { return window_mode_; }
    // All that the next search() reads of its grey frame: the window in window mode, else the
    // whole frame.
    cv::Rect readArea() const;
    const cv::Rect& window() const { return window_; }
    const SearchSizes& sizes() const { return sizes_; }
    const cv::Mat& background() const { return background_; }

private:
    void keepLargestRegion(const cv::Mat& mask, cv::Mat& largest, int min_size);
    void placeWindowOn(cv::Point centre);
    // Clears the labels (rows of stride labels) of the regions a mask (of area's size) touches;
    // false when none did.
    bool dropRegionsUnder(const cv::Mat& mask, cv::Rect area, int stride);
    // Points of the labelled pixels (label == only, or any label when only is 0) inside area,
    // in raster order and relative to area, with the inverted grey of area as intensity.
    void collectCandidates(const cv::Mat& grey, cv::Rect area, int only);

    cv::Mat background_;
    Settings settings_;
    int width0_, height0_;
    SearchSizes sizes_;
    cv::Rect window_;
    bool window_mode_ = false;

    Labeling<unsigned char, short> labeling_;
    std::vector<short> labels_;
    std::vector<int> intensity_;
    std::vector<cv::Point> points_;
    std::vector<RegionCandidate> regions_;
    cv::Mat diff_, fore_, closed_fore_, core_, closed_, largest_;
    cv::Mat wdiff_, wbin_, weroded_, wbody_, wcore_, wclosed_;
};

}  // namespace velkor
