/*
 * Checks which editing mode gets a mouse event in the video view. A press or release goes to the
 * first active mode in a fixed order, and a press falls through to marking a correction once
 * tracking is done; a move only records the pointer and says whether the view has to be composed
 * again. The routing reads its flags from the aquarium, the ROIs and the view, so the tests set
 * those directly on a session.
 */
#include <gtest/gtest.h>

#include "setup/view_mouse.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

TEST(ViewMouse, ModesAreTestedInOrderReferenceBoxRoi) {
    const struct {
        const char* name;
        bool reference, box, roi, tracking_done;
        ViewMouseTarget press, release;
    } cases[] = {
        {"all modes", true, true, true, true, ViewMouseTarget::ReferencePoint,
         ViewMouseTarget::ReferencePoint},
        {"box before roi", false, true, true, true, ViewMouseTarget::Box, ViewMouseTarget::Box},
        {"roi before correction", false, false, true, true, ViewMouseTarget::Roi, ViewMouseTarget::Roi},
        {"correction acts on press only", false, false, false, true, ViewMouseTarget::MarkCorrection,
         ViewMouseTarget::None},
        {"before tracking", false, false, false, false, ViewMouseTarget::None, ViewMouseTarget::None},
    };
    for (const auto& c : cases) {
        testing::ViewedSession s;
        // Correction needs an entry for the current frame; without one the fourth case would give
        // None on the press.
        s.arena().results.heads = {{0, {0, 0}}, {1, {0, 0}}};
        s.arena().aquarium.setting_reference_point = c.reference;
        s.arena().aquarium.setting_box_area = c.box;
        s.rois.setting_roi = c.roi;
        s.view.tracking_done = c.tracking_done;
        EXPECT_EQ(routeViewPress(s.video, s.arena().aquarium, s.rois, s.arena().results, s.view, {12, 34}),
                  c.press)
            << c.name;
        // The press point is stored even when no mode takes the press.
        EXPECT_EQ(s.view.mousedown, cv::Point(12, 34)) << c.name;
        EXPECT_EQ(s.arena().aquarium.drawing_box_area, c.press == ViewMouseTarget::Box) << c.name;
        EXPECT_EQ(routeViewRelease(s.arena().aquarium, s.rois), c.release) << c.name;
    }
}

TEST(ViewMouse, CorrectionNeedsAHeadsEntryForTheCurrentFrame) {
    testing::ViewedSession s;
    s.view.tracking_done = true;
    // The points are all (0, 0): the presence of an entry opens correction, not its position.
    s.arena().results.heads = {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}};
    s.video.iframe_now = 2;
    EXPECT_TRUE(markCorrectionOpen(s.video, s.arena().results, s.view));
    s.video.iframe_now = 3;
    EXPECT_FALSE(markCorrectionOpen(s.video, s.arena().results, s.view));
    EXPECT_EQ(routeViewPress(s.video, s.arena().aquarium, s.rois, s.arena().results, s.view, {1, 1}),
              ViewMouseTarget::None);
}

TEST(ViewMouse, MoveRecordsThePointerAndRecomposesOnlyInBoxOrRoiMode) {
    testing::ViewedSession s;
    EXPECT_FALSE(routeViewMove(s.arena().aquarium, s.rois, s.view, {5, 6}));
    EXPECT_EQ(s.view.mousenow, cv::Point(5, 6));
    s.arena().aquarium.setting_box_area = true;
    EXPECT_TRUE(routeViewMove(s.arena().aquarium, s.rois, s.view, {7, 8}));
    s.arena().aquarium.setting_box_area = false;
    s.rois.setting_roi = true;
    EXPECT_TRUE(routeViewMove(s.arena().aquarium, s.rois, s.view, {9, 10}));
    EXPECT_EQ(s.view.mousenow, cv::Point(9, 10));
}

}  // namespace
}  // namespace velkor
