#include <gtest/gtest.h>

#include <climits>

#include "results/roi_analysis.h"
#include "setup/millimetre_scale.h"

namespace velkor {
namespace {

// ROIs whose far edge lies past INT_MAX (typed in millimetres, saturated in pixels) still hold
// the heads inside them; a 32-bit x + width would wrap and throw them out.
TEST(RectOverflow, HeadsInsideRoisReachingPastTheIntRange) {
    const struct {
        const char* name;
        cv::Rect roi;
        cv::Point head;
        int expected;
    } cases[] = {
        {"width past INT_MAX", {100, 0, INT_MAX - 50, 10}, {200, 5}, kHeadInside},
        {"height past INT_MAX", {0, 100, 10, INT_MAX - 50}, {5, 200}, kHeadInside},
        {"both past INT_MAX", {100, 100, INT_MAX, INT_MAX}, {150, 150}, kHeadInside},
        {"left of a wide ROI", {100, 0, INT_MAX - 50, 10}, {99, 5}, kHeadOutside},
        {"above a tall ROI", {0, 100, 10, INT_MAX - 50}, {5, 99}, kHeadOutside},
        {"ordinary ROI, outside", {10, 10, 20, 20}, {31, 15}, kHeadOutside},
    };
    for (const auto& c : cases) {
        // The tail at the head: no heading, so only the containment decides.
        EXPECT_EQ(classifyFrame(c.roi, 1, 30.0, c.head, c.head) != kHeadOutside, c.expected != kHeadOutside)
            << c.name;
    }
}

TEST(RectOverflow, TypedMillimetresSaturateInsteadOfWrapping) {
    const cv::Rect aquabox(10, 10, 300, 200);
    const cv::Point realsize(30, 20);
    const cv::Rect px = mmRectToPixel(cv::Rect(1, 1, INT_MAX, INT_MAX), aquabox, realsize);
    EXPECT_EQ(px.width, INT_MAX);
    EXPECT_EQ(px.height, INT_MAX);
    EXPECT_EQ(px.x, 20);
    EXPECT_NE(classifyFrame(px, 1, 30.0, cv::Point(100, 100), cv::Point(100, 100)), kHeadOutside);
}

}  // namespace
}  // namespace velkor
