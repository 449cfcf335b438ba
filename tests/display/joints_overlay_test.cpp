#include <gtest/gtest.h>

#include "display/joints_overlay.h"

namespace velkor {
namespace {

TEST(JointsOverlay, DotsOnEveryJointAndALineBetween) {
    cv::Mat frame(60, 100, CV_8UC3, cv::Scalar::all(0));
    drawJoints(frame, {{10.0, 30.0}, {50.0, 30.0}, {90.0, 30.0}});
    for (int x : {10, 50, 90}) EXPECT_EQ(frame.at<cv::Vec3b>(30, x), cv::Vec3b(0, 255, 255)) << x;
    EXPECT_NE(frame.at<cv::Vec3b>(30, 30), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(frame.at<cv::Vec3b>(10, 30), cv::Vec3b(0, 0, 0));
    cv::Mat untouched(60, 100, CV_8UC3, cv::Scalar::all(0));
    drawJoints(untouched, {{10.0, 30.0}});
    EXPECT_EQ(cv::countNonZero(untouched.reshape(1)), 0);
}

}  // namespace
}  // namespace velkor
