#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// What separates the fish from noise in the region a window search has chosen: a fish region
// holds pixels that differ from the background by more than the calibration threshold (the
// size calibration counted the fish's pixels at that threshold), noise above a threshold chosen
// clear of it holds next to none.
struct RegionEvidence {
    int pixels = 0;           // pixels of the chosen region
    int above_threshold = 0;  // of them, those differing from the background by more than bin_threshold
    int size_fish = 0;        // the calibrated fish size
};

// True when the region can be the fish: at least a tenth of the calibrated fish size (and at
// least two pixels) differs from the background by more than the calibration threshold.
bool regionCanBeFish(const RegionEvidence& evidence);

// Gathers the evidence of region `label` of a label image (row-major, diff's size) over the
// background difference diff (8-bit).
RegionEvidence regionEvidence(const short* labels, int label, const cv::Mat& diff, int size_fish,
                              int bin_threshold);

// The same over the non-zero pixels of a mask of diff's size.
RegionEvidence regionEvidence(const cv::Mat& mask, const cv::Mat& diff, int size_fish, int bin_threshold);

}  // namespace velkor
