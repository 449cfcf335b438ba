#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// box moved by `by` (video pixels), stopped at the frame's edges so that the whole box stays in a
// frame of the given size; a box larger than the frame keeps its top left corner at the origin.
cv::Rect movedInsideFrame(const cv::Rect& box, cv::Point by, cv::Size frame);

}  // namespace velkor
