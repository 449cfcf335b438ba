#include "display/joints_overlay.h"

#include <opencv2/imgproc.hpp>

namespace velkor {

void drawJoints(cv::Mat& frame, const std::vector<cv::Point2d>& joints) {
    if (joints.size() < 2 || frame.empty()) return;
    // Drawn with 4 bits of sub-pixel precision so joints a fraction of a pixel apart keep their order.
    constexpr int kShift = 4;
    const auto fixed = [](const cv::Point2d& p) {
        return cv::Point(cvRound(p.x * (1 << kShift)), cvRound(p.y * (1 << kShift)));
    };
    std::vector<cv::Point> line;
    line.reserve(joints.size());
    for (const cv::Point2d& p : joints) line.push_back(fixed(p));
    cv::polylines(frame, line, false, kJointLineColor, 1, cv::LINE_AA, kShift);
    for (const cv::Point& p : line)
        cv::circle(frame, p, 2 << kShift, kJointDotColor, -1, cv::LINE_AA, kShift);
}

}  // namespace velkor
