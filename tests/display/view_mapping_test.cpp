/*
 * Checks the way from a point in the view to a point in the video, plain and zoomed, and the
 * rectangle that a mouse drag spans once both its ends are mapped. Without zoom the video size
 * over the view size gives the scale; with zoom the aquarium gives it and the bars are taken off,
 * left and right or above and below according to the proportions.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "display/view_mapping.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

struct MappingCase {
    const char* name;
    int width0, height0;
    cv::Rect aquabox;
    bool zoomed;
    cv::Point view;
    cv::Point video;
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure; without it
// the case would appear as raw bytes.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class ViewToVideo : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ViewToVideo, MapsAndRoundsHalvesToEven) {
    const MappingCase& c = GetParam();
    const ViewLayout layout{cv::Size(640, 480), c.zoomed};
    EXPECT_EQ(mapViewToVideo(c.view, layout, c.width0, c.height0, c.aquabox), c.video);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewToVideo,
    ::testing::Values(
        MappingCase{"NormalCentre", 1280, 720, {0, 0, 1280, 720}, false, {320, 240}, {640, 360}},
        // 720 * 1 / 480 = 1.5 rounds up to 2, 720 * 3 / 480 = 4.5 rounds down to 4.
        MappingCase{"NormalHalfUp", 1280, 720, {0, 0, 1280, 720}, false, {1, 1}, {2, 2}},
        MappingCase{"NormalHalfDown", 1280, 720, {0, 0, 1280, 720}, false, {1, 3}, {2, 4}},
        MappingCase{"NormalIgnoresAquabox", 1280, 720, {100, 50, 400, 400}, false, {320, 240}, {640, 360}},
        MappingCase{"ZoomBarsLeftRightCentre", 1280, 720, {100, 50, 400, 400}, true, {320, 240}, {300, 250}},
        MappingCase{"ZoomBarsAboveBelowCentre", 1280, 720, {0, 0, 600, 300}, true, {320, 240}, {300, 150}},
        // The left bar is not clamped: 0 - 266.67 + 200 + 100 = 33.33, outside the aquarium.
        MappingCase{"ZoomPointInBar", 1280, 720, {100, 50, 400, 400}, true, {0, 0}, {33, 50}},
        // With the proportions of the view the aquarium fills it, corner to corner.
        MappingCase{"ZoomSameProportions", 1280, 720, {40, 30, 320, 240}, true, {640, 480}, {360, 270}}),
    [](const ::testing::TestParamInfo<MappingCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(ViewToVideo, ZoomFormulaFollowsTheProportions) {
    EXPECT_TRUE(zoomBarsLeftRight({100, 50, 400, 400}, {640, 480}));
    EXPECT_FALSE(zoomBarsLeftRight({0, 0, 600, 300}, {640, 480}));
    EXPECT_FALSE(zoomBarsLeftRight({0, 0, 640, 480}, {640, 480}));
}

TEST(ViewToVideo, UnroundedPointKeepsTheFraction) {
    // The plain mapping does not use the aquarium, so an empty one will do; 3 * 720 / 480 = 4.5
    // stays as it is.
    const cv::Point2d p = mapViewToVideoUnrounded({1, 3}, ViewLayout{}, 1280, 720, {});
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, 4.5);
}

TEST(DragRectangle, KeepsTheSignedExtentOfTheDrag) {
    testing::ViewedSession s;
    s.video.width0 = 1280;
    s.video.height0 = 720;
    s.arena().aquarium.aquabox = {0, 0, 1280, 720};
    s.view.mousedown = {500, 400};
    s.view.mousenow = {100, 100};
    // The press maps to (1000, 600) and the present position to (200, 150). The rectangle starts
    // at the press, so a drag up and to the left has the negative size 200 - 1000 = -800 by 150 -
    // 600 = -450.
    EXPECT_EQ(dragRectangle(s.video, s.arena().aquarium, s.view, ViewLayout{}),
              cv::Rect(1000, 600, -800, -450));

    s.arena().aquarium.aquabox = {100, 50, 400, 400};
    s.view.mousedown = {320, 240};
    s.view.mousenow = {0, 0};
    // View point (0, 0) lies in the left bar and maps to x = 33.33, so the width is 33.33 - 300,
    // in whole pixels -267.
    EXPECT_EQ(dragRectangle(s.video, s.arena().aquarium, s.view, ViewLayout{{640, 480}, true}),
              cv::Rect(300, 250, -267, -200));
}

}  // namespace
}  // namespace velkor
