#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// A binarisation threshold chosen from one frame's difference to the background inside the
// aquarium, with what it was chosen from (for a log line).
struct AutoThreshold {
    int threshold = 0;          // grey levels, within the size slider's range 0 ... 254
    bool fish_found = false;    // some region stood clear of the noise
    double noise_level = 0.0;   // median difference inside the aquarium
    double noise_spread = 0.0;  // robust spread of the difference (1.4826 x median absolute deviation)
    int noise_threshold = 0;    // the lowest threshold the noise alone allows
    int fish_contrast = 0;      // strong difference inside the largest region above the noise
    int counted = 0;            // pixels above threshold inside the aquarium, as the size calibration counts
    int largest_region = 0;     // pixels above threshold in the largest region (see countedSize)
};

// Chooses the threshold for a grey frame and a background of the same size and type (8-bit
// grey). The noise level and spread come from the median and the median absolute deviation of
// the difference, which a fish of up to a few percent of the aquarium barely moves; the
// threshold clears the noise by a wide margin, rises until scattered noise adds little to the
// largest region, and sits at a fixed share of the fish's contrast, so that blurred edges count
// as far as they are half covered. A frame without any standing-out region gets the noise
// threshold and fish_found false. A background of another size, or an aquarium holding no
// pixel, gives threshold 254 and fish_found false.
AutoThreshold autoThreshold(const cv::Mat& grey, const cv::Mat& background, const cv::Rect& aquarium);

// Pixels above threshold inside the aquarium, and how many of them the largest region holds; a
// region gathers the 8-connected parts of at least 3 pixels lying within 3 pixels of each other,
// so a fish that falls apart into eyes, body and tail at the threshold still is one region
// while specks of noise stay apart.
struct CountedSize {
    int counted = 0;
    int largest_region = 0;
};
CountedSize countedSize(const cv::Mat& diff, const cv::Rect& aquarium, int threshold);

// A counted fish size that cannot be one fish: more than 5 % of the aquarium, or more than
// three times the largest connected region (the count is then mostly scattered noise).
bool sizeLooksImplausible(int counted, int aquarium_area, int largest_region);

}  // namespace velkor
