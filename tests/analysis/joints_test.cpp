/*
 * Draws fish with a midline known in advance and checks that the joints recovered from the mask
 * lie on it and turn by the expected angle. Each case goes from midline to drawn mask to
 * midlineJoints, whose points then feed bodyCurvatureDegrees. The remaining tests pin the joint
 * count limits, the straight-line fallback, curvature on bare polylines, and the extraction of a
 * body mask from a grey image and its background.
 */
#include "analysis/joints.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace velkor {
namespace {

// A fish drawn as a 9 px thick polyline along a known midline; head at the first point.
struct DrawnFish {
    std::vector<cv::Point2d> midline;
    cv::Mat mask;
};

// The points are rounded before drawing, so the mask can sit up to half a pixel per axis off the
// midline. Midlines must fit the 320 x 240 image with room for the stroke, or the shape is
// clipped.
DrawnFish draw(const std::vector<cv::Point2d>& midline) {
    DrawnFish fish{midline, cv::Mat::zeros(240, 320, CV_8UC1)};
    std::vector<cv::Point> poly;
    for (const cv::Point2d& p : midline) poly.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::polylines(fish.mask, poly, false, cv::Scalar(255), 9, cv::LINE_8);
    return fish;
}

// Gives 91 points including both ends. With y down, 90 degrees lies below the centre: arc({160,
// 60}, 100, 90, 180) runs from (160, 160) to (60, 60).
std::vector<cv::Point2d> arc(cv::Point2d centre, double radius, double from_deg, double to_deg) {
    std::vector<cv::Point2d> points;
    for (int i = 0; i <= 90; ++i) {
        const double a = (from_deg + (to_deg - from_deg) * i / 90.0) * M_PI / 180.0;
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return points;
}

double distanceToPolyline(cv::Point2d p, const std::vector<cv::Point2d>& line) {
    double best = 1e9;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const cv::Point2d a = line[i - 1], d = line[i] - a;
        // Clamping keeps the nearest point on the segment: for p = (210, 100) and the segment (40,
        // 100) to (200, 100), t = 170 / 160 becomes 1 and the distance is 10, not 0.
        const double t = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
        best = std::min(best, cv::norm(p - (a + d * t)));
    }
    return best;
}

cv::Point rounded(cv::Point2d p) { return {cvRound(p.x), cvRound(p.y)}; }

TEST(Joints, LieOnTheDrawnMidlineWithTheKnownTurning) {
    struct Case {
        const char* name;
        std::vector<cv::Point2d> midline;
        int count;
        double turning_deg;  // expected body curvature
        double tolerance_deg;
    };
    std::vector<cv::Point2d> s_bend = arc({100, 120}, 40, 180, 270);
    // Runs from 90 down to 0 so that it continues from (100, 80), where the first quarter ends, in
    // the same direction; the other order would jump to (140, 40) and double back.
    for (const cv::Point2d& p : arc({100, 40}, 40, 90, 0)) s_bend.push_back(p);
    const Case cases[] = {
        {"straight along x", {{40, 100}, {200, 100}}, 7, 0.0, 1.0},
        {"straight slanted", {{50, 60}, {210, 170}}, 7, 0.0, 3.0},
        // An arc of 90 degrees sampled by 7 joints turns 90 * 5 / 6 degrees along them.
        {"quarter circle", arc({160, 60}, 100, 90, 180), 7, 75.0, 5.0},
        {"quarter circle, 3 joints", arc({160, 60}, 100, 90, 180), 3, 45.0, 5.0},
        {"half circle, 11 joints", arc({160, 120}, 70, -90, 90), 11, 162.0, 8.0},
        // Two opposite quarter bends, four segments each: 3 x 22.5 degrees per bend, none at the
        // inflection; the absolute turning counts both bends.
        {"S bend", s_bend, 9, 135.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnFish fish = draw(c.midline);
        const cv::Point head = rounded(c.midline.front()), tail = rounded(c.midline.back());
        const Joints j = midlineJoints(fish.mask, head, tail, c.count);
        // Without this check a straight-line fallback could pass the geometry checks of the
        // straight cases.
        ASSERT_EQ(j.status, JointsStatus::Midline);
        ASSERT_EQ(static_cast<int>(j.points.size()), c.count);
        EXPECT_EQ(j.points.front(), cv::Point2d(head));
        EXPECT_EQ(j.points.back(), cv::Point2d(tail));
        // 2 px is less than half the 9 px stroke, so joints that hug the outline fail.
        for (const cv::Point2d& p : j.points) EXPECT_LE(distanceToPolyline(p, c.midline), 2.0) << p;
        EXPECT_NEAR(bodyCurvatureDegrees(j.points), c.turning_deg, c.tolerance_deg);
    }
}

TEST(Joints, CountOutsideTheLimitsGivesNoJoints) {
    const DrawnFish fish = draw({{40, 100}, {200, 100}});
    for (int count : {1, 0, 21}) {
        const Joints j = midlineJoints(fish.mask, {40, 100}, {200, 100}, count);
        EXPECT_EQ(j.status, JointsStatus::BadCount) << count;
        EXPECT_TRUE(j.points.empty());
    }
    EXPECT_EQ(midlineJoints(fish.mask, {40, 100}, {200, 100}, 2).points.size(), 2u);
    EXPECT_EQ(midlineJoints(fish.mask, {40, 100}, {200, 100}, 20).points.size(), 20u);
}

TEST(Joints, HeadAndTailInSeparateRegionsFallBackToTheStraightSegment) {
    cv::Mat mask = cv::Mat::zeros(100, 200, CV_8UC1);
    cv::circle(mask, {30, 50}, 8, cv::Scalar(255), cv::FILLED);
    cv::circle(mask, {150, 50}, 8, cv::Scalar(255), cv::FILLED);
    const Joints j = midlineJoints(mask, {30, 50}, {150, 50}, 5);
    EXPECT_EQ(j.status, JointsStatus::StraightLine);
    ASSERT_EQ(j.points.size(), 5u);
    // The third of five evenly spaced joints: 30 + 120 * 2 / 4 = 90.
    EXPECT_EQ(j.points[2], cv::Point2d(90, 50));
    EXPECT_EQ(midlineJoints(cv::Mat::zeros(100, 200, CV_8UC1), {30, 50}, {150, 50}, 5).status,
              JointsStatus::StraightLine);
}

TEST(Joints, CurvatureOfKnownPolylines) {
    EXPECT_DOUBLE_EQ(bodyCurvatureDegrees({{0, 0}, {1, 0}, {2, 0}}), 0.0);
    EXPECT_NEAR(bodyCurvatureDegrees({{0, 0}, {1, 0}, {1, 1}}), 90.0, 1e-9);
    // The turns are +90 and -90 degrees; a signed sum would give 0.
    EXPECT_NEAR(bodyCurvatureDegrees({{0, 0}, {1, 0}, {1, 1}, {2, 1}}), 180.0, 1e-9);
    EXPECT_DOUBLE_EQ(bodyCurvatureDegrees({{0, 0}, {5, 5}}), 0.0);
}

// A dark fish on a light background, a larger dark blob far from it, and a speck by the head.
TEST(BodyMask, KeepsTheLargestRegionNearTheHead) {
    cv::Mat background(120, 160, CV_8UC1, cv::Scalar(200));
    cv::Mat grey = background.clone();
    cv::line(grey, {30, 60}, {70, 60}, cv::Scalar(60), 7);
    cv::rectangle(grey, cv::Rect(110, 20, 40, 40), cv::Scalar(50), cv::FILLED);
    // Row 54, column 30: six pixels above the head point and detached from the 7 px body, so it
    // must not appear in the mask.
    grey.at<uchar>(54, 30) = 40;
    cv::Mat fish = cv::Mat::zeros(grey.size(), CV_8UC1);
    cv::line(fish, {30, 60}, {70, 60}, cv::Scalar(255), 7);

    const cv::Mat mask = bodyMask(grey, background, 30, {30, 60});
    EXPECT_EQ(cv::countNonZero(mask != fish), 0);
    // This point is about 40 px from both the fish and the blob, too far for either to be taken.
    EXPECT_EQ(cv::countNonZero(bodyMask(grey, background, 30, {90, 100})), 0);
    // The grey differences are 140 to 160, so a threshold of 200 leaves nothing.
    EXPECT_EQ(cv::countNonZero(bodyMask(grey, background, 200, {30, 60})), 0);
    EXPECT_EQ(cv::countNonZero(bodyMask(grey, cv::Mat(), 30, {30, 60})), 0);
}

}  // namespace
}  // namespace velkor
