#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

// A fish that a plate's background holds (it never left its place while the background was
// sampled), found in its well without motion and painted out of the background.
struct HeldFish {
    int well = 0;      // index among the wells given
    cv::Rect box;      // the pixels restored, in image coordinates
    int darkness = 0;  // how far the fish's darkest part lay below the floor, in grey levels
};

// Finds, in the background of a plate (8-bit grey, the fish dark), the wells whose floor holds a
// small dark compact body, and replaces that body by the floor. The floor of each well is modelled
// from all wells alike: their median picture (walls, meniscus rings and all, which larvae lying at
// different places in different wells do not reach), fitted to the well's own light. The wall's
// edge and the meniscus are therefore no fish, and a well whose floor is clean is left untouched.
// size_fish gives each well's expected fish area in pixels (0: unknown). Needs 4 wells or more.
std::vector<HeldFish> restoreHeldFish(cv::Mat& background, const std::vector<cv::Rect>& wells,
                                      const std::vector<int>& size_fish);

}  // namespace velkor
