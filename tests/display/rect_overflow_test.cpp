#include <gtest/gtest.h>

#include <climits>

#include "display/main_view.h"

namespace velkor {
namespace {

// A rectangle reaching past the int range is drawn as the same rectangle reaching just past the
// image: its visible edges stay where they are.
TEST(RectOverflow, HugeRectanglesDrawLikeTheirVisiblePart) {
    const struct {
        const char* name;
        cv::Rect huge;
        cv::Rect same_on_screen;
        int thickness;
    } cases[] = {
        {"width and height past INT_MAX", {10, 12, INT_MAX, INT_MAX}, {10, 12, 500, 500}, 2},
        {"origin far left, edge inside",
         {INT_MIN + 5, 5, INT_MAX, 30},
         {-1000, 5, INT_MIN + 5 + INT_MAX + 1000, 30},
         1},
        {"filled", {20, 20, INT_MAX - 10, INT_MAX - 10}, {20, 20, 400, 400}, -1},
        {"both negative", {30, 40, INT_MIN + 1, -20}, {30, 40, -1000, -20}, 1},
    };
    for (const auto& c : cases) {
        cv::Mat huge = cv::Mat::zeros(60, 80, CV_8UC3), expected = huge.clone();
        drawSignedRect(huge, c.huge, cv::Scalar(0, 0, 255), c.thickness);
        drawSignedRect(expected, c.same_on_screen, cv::Scalar(0, 0, 255), c.thickness);
        EXPECT_EQ(cv::norm(huge, expected, cv::NORM_INF), 0.0) << c.name;
        EXPECT_GT(cv::countNonZero(huge.reshape(1)), 0) << c.name;
    }
}

}  // namespace
}  // namespace velkor
