#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

constexpr int kMinJoints = 2;
constexpr int kMaxJoints = 20;
constexpr int kDefaultJoints = 7;

enum class JointsStatus {
    Midline,       // joints follow the body's midline
    StraightLine,  // head and tail are not joined inside the mask: joints on the straight segment
    BadCount,      // count outside kMinJoints ... kMaxJoints: no joints
};

struct Joints {
    JointsStatus status = JointsStatus::BadCount;
    std::vector<cv::Point2d> points;  // head first, tail last, equally spaced along the midline
};

// count points along the fish's midline from head to tail, in the pixels of the 0/255 body mask.
// The midline is the path from head to tail inside the mask that keeps farthest from the body's
// edge (a cheapest path whose step cost falls with the squared distance to the edge), smoothed
// over a few pixels and sampled at equal arc lengths. Head and tail are taken as given, also
// when they lie just off the mask.
Joints midlineJoints(const cv::Mat& mask, cv::Point head, cv::Point tail, int count = kDefaultJoints);

// Sum of the absolute turning angles between consecutive segments of the joints, in degrees:
// 0 for a straight fish, the arc's angle less one segment's share for joints on a circular arc,
// and both bends counted for an S shape.
double bodyCurvatureDegrees(const std::vector<cv::Point2d>& joints);

// The body of the fish in one frame: pixels whose grey level differs from the background by more
// than threshold, reduced to the largest connected region (8-connected) that comes within
// reach pixels of head. 0/255, the frame's size; all 0 when no region comes near the head or the
// images differ in size or are not 8-bit grey.
cv::Mat bodyMask(const cv::Mat& grey, const cv::Mat& background, int threshold, cv::Point head,
                 int reach = 6);

}  // namespace velkor
