/*
 * Pins the joint overlay at pixel level, first through drawJoints() on a bare frame, then through
 * composeMainView(), where the markers check box decides whether the joints appear.
 */
#include <gtest/gtest.h>

#include "display/joints_overlay.h"
#include "display/main_view.h"

namespace velkor {
namespace {

TEST(JointsOverlay, DotsOnEveryJointAndALineBetween) {
    cv::Mat frame(60, 100, CV_8UC3, cv::Scalar::all(0));
    drawJoints(frame, {{10.0, 30.0}, {50.0, 30.0}, {90.0, 30.0}});
    for (int x : {10, 50, 90}) EXPECT_EQ(frame.at<cv::Vec3b>(30, x), cv::Vec3b(0, 255, 255)) << x;
    EXPECT_NE(frame.at<cv::Vec3b>(30, 30), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(frame.at<cv::Vec3b>(10, 30), cv::Vec3b(0, 0, 0));
    cv::Mat untouched(60, 100, CV_8UC3, cv::Scalar::all(0));
    // A single joint has no partner to be joined to and leaves the frame entirely black, without
    // even its dot. The reshape(1) below gives countNonZero() the single channel it requires.
    drawJoints(untouched, {{10.0, 30.0}});
    EXPECT_EQ(cv::countNonZero(untouched.reshape(1)), 0);
}

TEST(JointsOverlay, TheMainViewDrawsThemWithTheMarkersOnly) {
    ViewInputs in;
    in.width0 = 100;
    in.height0 = 60;
    in.tracking_done = true;
    in.head = {10, 30};
    in.tail = {90, 30};
    in.joints = {{10.0, 30.0}, {50.0, 30.0}, {90.0, 30.0}};
    in.checks.showoriginal = false;
    in.checks.showmarkers = true;
    EXPECT_EQ(composeMainView(in).at<cv::Vec3b>(30, 50), cv::Vec3b(0, 255, 255));  // kJointDotColor
    in.checks.showmarkers = false;
    EXPECT_EQ(composeMainView(in).at<cv::Vec3b>(30, 50), cv::Vec3b(0, 0, 0));
}

}  // namespace
}  // namespace velkor
