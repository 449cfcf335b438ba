#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

const cv::Scalar kJointLineColor(0, 200, 255);
const cv::Scalar kJointDotColor(0, 255, 255);

// The midline joints of the frame shown: a thin line from head to tail through every joint and a
// small dot on each. Nothing for fewer than two joints.
void drawJoints(cv::Mat& frame, const std::vector<cv::Point2d>& joints);

}  // namespace velkor
