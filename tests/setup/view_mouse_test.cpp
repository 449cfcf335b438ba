#include <gtest/gtest.h>

#include "setup/view_mouse.h"

namespace velkor {
namespace {

TEST(ViewMouse, ModesAreTestedInOrderReferenceBoxRoi) {
    const struct {
        const char* name;
        bool reference, box, roi, tracking_done;
        ViewMouseTarget press, release;
    } cases[] = {
        {"all modes", true, true, true, true, ViewMouseTarget::ReferencePoint, ViewMouseTarget::ReferencePoint},
        {"box before roi", false, true, true, true, ViewMouseTarget::Box, ViewMouseTarget::Box},
        {"roi before correction", false, false, true, true, ViewMouseTarget::Roi, ViewMouseTarget::Roi},
        {"correction acts on press only", false, false, false, true, ViewMouseTarget::MarkCorrection,
         ViewMouseTarget::None},
        {"before tracking", false, false, false, false, ViewMouseTarget::None, ViewMouseTarget::None},
    };
    for (const auto& c : cases) {
        TrackingSession s;
        s.heads = {{0, {0, 0}}, {1, {0, 0}}};
        s.setting_reference_point = c.reference;
        s.setting_box_area = c.box;
        s.setting_roi = c.roi;
        s.tracking_done = c.tracking_done;
        EXPECT_EQ(routeViewPress(s, {12, 34}), c.press) << c.name;
        EXPECT_EQ(s.mousedown, cv::Point(12, 34)) << c.name;
        EXPECT_EQ(s.drawing_box_area, c.press == ViewMouseTarget::Box) << c.name;
        EXPECT_EQ(routeViewRelease(s), c.release) << c.name;
    }
}

TEST(ViewMouse, CorrectionNeedsAHeadsEntryForTheCurrentFrame) {
    TrackingSession s;
    s.tracking_done = true;
    s.heads = {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}};
    s.iframe_now = 2;
    EXPECT_TRUE(markCorrectionOpen(s));
    s.iframe_now = 3;
    EXPECT_FALSE(markCorrectionOpen(s));
    EXPECT_EQ(routeViewPress(s, {1, 1}), ViewMouseTarget::None);
}

TEST(ViewMouse, MoveRecordsThePointerAndRecomposesOnlyInBoxOrRoiMode) {
    TrackingSession s;
    EXPECT_FALSE(routeViewMove(s, {5, 6}));
    EXPECT_EQ(s.mousenow, cv::Point(5, 6));
    s.setting_box_area = true;
    EXPECT_TRUE(routeViewMove(s, {7, 8}));
    s.setting_box_area = false;
    s.setting_roi = true;
    EXPECT_TRUE(routeViewMove(s, {9, 10}));
    EXPECT_EQ(s.mousenow, cv::Point(9, 10));
}

}  // namespace
}  // namespace velkor
