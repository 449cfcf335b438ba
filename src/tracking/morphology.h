#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// K4: the four edge-centre cells of a 3 x 3 square, without its centre (a one-pixel circle
// outline). Every closing and erosion of the tracking loop uses it.
const cv::Mat& kernelK4();

// K5: K4 plus the centre (a filled one-pixel circle), the plus sign that findHead peels with.
const cv::Mat& kernelK5();

// Three dilations followed by three erosions with K4, the closing used throughout tracking.
void closeK4(const cv::Mat& src, cv::Mat& dst);

}  // namespace velkor
