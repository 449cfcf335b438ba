#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// How the arenas of one frame were calibrated.
struct PlateCalibration {
    int median_size = 0;       // the size every arena without a fish of its own was given
    int median_threshold = 0;  // the threshold such arenas were given (automatic thresholds only)
    // Arenas whose count at their threshold cannot be one fish and that kept it (their size stood
    // beside the others' or no arena's could be one fish): worth a warning.
    std::vector<int> implausible;
    std::vector<int> took_median;  // arenas that measured nothing or an outlier
    bool any_fish = false;         // some arena counted a pixel above its threshold
};

// Calibrates every arena on one grey frame of the background's size: each its own threshold
// (automatic, unless given) and fish size (counted, unless given). Wells differ in light and in
// fish, so each is measured apart; an empty well, or one whose count cannot be one fish (its
// threshold fell into its noise, or a larva against a compressed wall left the noise as the
// clearest region), takes the median size and threshold of the wells that hold one fish, so one
// bad well never breaks the others. A single arena keeps what it measured.
PlateCalibration calibrateArenas(const cv::Mat& grey, const cv::Mat& background, std::vector<Arena>& arenas,
                                 std::optional<int> threshold, std::optional<int> fish_size = std::nullopt);

}  // namespace velkor
