/*
 * Exercises the making and editing of ROIs in a session, by mouse drag and by typed millimetres.
 * An ROI is first added as pending, then finished either by a press and a release or by four typed
 * values; after that, typing edits the selected one. Both ways settle on whole millimetres and
 * derive the pixel rectangle from them, which is why the pixels expected here differ from the
 * dragged ones. setUpEditor and drag serve the tests, and expectParallel checks that the per-ROI
 * lists stay in step.
 */
#include <gtest/gtest.h>

#include "setup/roi_editor.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

// 640 x 480 video in the 640 x 480 view, aquarium (100, 50, 400, 400) of 150 x 150 mm.
void setUpEditor(testing::ViewedSession& s, int width0 = 640, int height0 = 480) {
    // The box's real size is not set here, so the expected numbers rest on the session's default
    // of 150 x 150 mm, or 0.375 mm per px.
    s.video.video_set = true;
    s.video.width0 = width0;
    s.video.height0 = height0;
    s.arena().aquarium.aquabox = {100, 50, 400, 400};
}

void expectParallel(const testing::ViewedSession& s) {
    EXPECT_EQ(s.rois.ROI_realsize.size(), s.rois.ROIs.size());
    EXPECT_EQ(s.rois.ROI_targetline.size(), s.rois.ROIs.size());
    EXPECT_EQ(s.rois.ROI_targetangle.size(), s.rois.ROIs.size());
    EXPECT_EQ(s.rois.ROI_whenhot.size(), s.rois.ROIs.size());
    // Colours are the exception: five exist from the start and a clear removes none, so this list
    // may be longer than the others.
    EXPECT_GE(s.rois.ROI_color.size(), std::max<std::size_t>(5, s.rois.ROIs.size()));
}

RoiRelease drag(testing::ViewedSession& s, cv::Point from, cv::Point to, const ViewLayout& layout = {}) {
    // pressRoi takes the start corner from mousedown, so it must be set before the press; the end
    // corner goes to releaseRoi as an argument.
    s.view.mousedown = from;
    EXPECT_EQ(pressRoi(s.video, s.arena().aquarium, s.rois, s.view, layout), SetupStatus::Ok);
    EXPECT_TRUE(s.rois.drawing_roi);
    return releaseRoi(s.video, s.arena().aquarium, s.rois, s.view, to, layout);
}

TEST(RoiEditor, AddAppendsAPendingRoiWithItsDefaults) {
    testing::ViewedSession s;
    setUpEditor(s);
    const RoiAdded a = addRoi(s.video, s.rois);
    EXPECT_EQ(a.status, SetupStatus::Ok);
    EXPECT_EQ(a.count, 1);
    EXPECT_TRUE(s.rois.setting_roi);
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(0, 0, 0, 0));
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(0, 0, 0, 0));
    EXPECT_EQ(s.rois.ROI_targetline[0], 1);
    EXPECT_EQ(s.rois.ROI_targetangle[0], 30.0);
    EXPECT_TRUE(s.rois.ROI_whenhot[0].empty());
    expectParallel(s);

    testing::ViewedSession none;
    EXPECT_EQ(addRoi(none.video, none.rois).status, SetupStatus::RoiNoVideo);
    EXPECT_TRUE(none.rois.ROIs.empty());
    EXPECT_FALSE(none.rois.setting_roi);
}

TEST(RoiEditor, DragFinishesTheRoiOnTheMillimetreGrid) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    // Two flags as typing would leave them: finishing by drag has to clear them too, or they would
    // count toward the next ROI.
    s.rois.roi_x_set = s.rois.roi_y_set = true;
    const RoiRelease r = drag(s, {200, 150}, {280, 190});
    EXPECT_EQ(r.status, SetupStatus::Ok);
    EXPECT_EQ(r.index, 0);
    // Corner 37.5 -> 38 both ways, far corner 67.5 -> 68 and 52.5 -> 52.
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(38, 38, 30, 14));
    // 38 * 400 / 150 = 101 plus the box offsets 100 and 50; 30 mm gives 80 px and 14 mm gives 37,
    // so the drag's height of 40 px is not kept.
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(201, 151, 80, 37));
    EXPECT_EQ(s.view.mousenow, cv::Point(280, 190));
    EXPECT_FALSE(s.rois.setting_roi);
    EXPECT_FALSE(s.rois.drawing_roi);
    EXPECT_TRUE(s.rois.roi_set);
    EXPECT_FALSE(s.rois.roi_x_set || s.rois.roi_y_set || s.rois.roi_width_set || s.rois.roi_height_set);
}

TEST(RoiEditor, DragUpAndLeftKeepsItsNegativeExtent) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    ASSERT_EQ(drag(s, {280, 190}, {200, 150}).status, SetupStatus::Ok);
    // The press corner stays the origin: 38 - 68 = -30 and 38 - 52 = -14. The pixels truncate
    // toward zero, so -37.33 becomes -37 and not -38.
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(68, 52, -30, -14));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(281, 188, -80, -37));
}

TEST(RoiEditor, ZoomedPressIsUnroundedAndReleaseTruncated) {
    // 1280 x 720 video zoomed to the square aquarium: bars left and right.
    testing::ViewedSession s;
    setUpEditor(s, 1280, 720);
    addRoi(s.video, s.rois);
    // The square fills 480 x 480 of the view between 80 px bars, so a view x of 306 is (306 - 80)
    // * 400 / 480 + 100 = 288.33 in the video. The normal view then halves x and divides y by 1.5.
    const ViewLayout zoomed{{640, 480}, true};
    // Press (306, 240): x' = 144.17 gives 70.625 -> 71 (a rounded video x of 288 would give 70).
    // Release (403, 323): the video point (369.17, 319.17) truncates to (369, 319) and the
    // normal-view point to (184, 212), giving 100.5 -> 100 both ways (unrounded: 101).
    ASSERT_EQ(drag(s, {306, 240}, {403, 323}, zoomed).status, SetupStatus::Ok);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(71, 75, 29, 25));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(289, 250, 77, 66));
}

TEST(RoiEditor, DragWithoutExtentIsRefusedAndTheRoiStaysPending) {
    // Emptiness is judged on the rounded millimetres: 200 and 201 px are 37.5 and 37.875 mm, both
    // 38, so a drag of one pixel has no width.
    const struct {
        const char* name;
        cv::Point from, to;
    } cases[] = {
        {"click", {200, 150}, {200, 150}},
        {"no width", {200, 150}, {201, 300}},  // 38 mm to 38 mm
        {"no height", {200, 150}, {400, 151}},
    };
    for (const auto& c : cases) {
        testing::ViewedSession s;
        setUpEditor(s);
        addRoi(s.video, s.rois);
        s.rois.roi_width_set = true;
        // Stands for a width of 20 mm typed earlier (20 * 400 / 150 = 53 px), which the refused
        // drag must not lose.
        s.rois.ROIs[0] = {0, 0, 53, 0};
        s.rois.ROI_realsize[0] = {0, 0, 20, 0};
        EXPECT_EQ(drag(s, c.from, c.to).status, SetupStatus::RoiEmpty) << c.name;
        EXPECT_TRUE(s.rois.setting_roi) << c.name;
        EXPECT_FALSE(s.rois.drawing_roi) << c.name;
        EXPECT_FALSE(s.rois.roi_set) << c.name;
        EXPECT_TRUE(s.rois.roi_width_set) << c.name;
        // The press's corner stays, and its pixels follow it; the extent is untouched.
        EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(38, 38, 20, 0)) << c.name;
        EXPECT_EQ(s.rois.ROIs[0], cv::Rect(201, 151, 53, 0)) << c.name;
    }
}

TEST(RoiEditor, FourTypedValuesFinishAPendingRoi) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    // The order of the fields is free, and a leading space or plus sign is accepted.
    const struct {
        RoiField field;
        const char* text;
        bool finished;
    } steps[] = {{RoiField::X, "20", false},
                 {RoiField::Width, " 40", false},
                 {RoiField::Y, "+10", false},
                 {RoiField::Height, "30", true}};
    for (const auto& step : steps) {
        // The -1 says no ROI is selected; while one is pending, the typed value goes to it
        // regardless.
        const RoiTyped t = typeRoiValue(s.arena().aquarium, s.rois, step.field, step.text, -1);
        EXPECT_EQ(t.status, SetupStatus::Ok) << step.text;
        EXPECT_EQ(t.index, 0);
        // pending still holds on the step that finishes the ROI, so it tells where the value went,
        // not what state follows.
        EXPECT_TRUE(t.pending);
        EXPECT_EQ(t.finished, step.finished) << step.text;
        EXPECT_EQ(s.rois.setting_roi, !step.finished) << step.text;
    }
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(20, 10, 40, 30));
    // 20 * 400 / 150 + 100 = 153, 40 * 400 / 150 = 106.
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(153, 76, 106, 80));
    EXPECT_TRUE(s.rois.roi_set);
    EXPECT_FALSE(s.rois.roi_x_set || s.rois.roi_y_set || s.rois.roi_width_set || s.rois.roi_height_set);

    // The next ROI needs all four values again.
    addRoi(s.video, s.rois);
    for (RoiField f : {RoiField::X, RoiField::Y, RoiField::Width})
        EXPECT_FALSE(typeRoiValue(s.arena().aquarium, s.rois, f, "5", -1).finished);
    EXPECT_TRUE(s.rois.setting_roi);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(20, 10, 40, 30));
}

TEST(RoiEditor, TypingTheSameValueTwiceDoesNotFinish) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    // Completion needs each of the four fields set, not four entries.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(typeRoiValue(s.arena().aquarium, s.rois, RoiField::X, "20", -1).finished);
    EXPECT_TRUE(s.rois.setting_roi);
}

TEST(RoiEditor, DragAfterThreeTypedValuesFinishesWithTheDrag) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    typeRoiValue(s.arena().aquarium, s.rois, RoiField::X, "1", -1);
    typeRoiValue(s.arena().aquarium, s.rois, RoiField::Y, "2", -1);
    typeRoiValue(s.arena().aquarium, s.rois, RoiField::Width, "3", -1);
    ASSERT_EQ(drag(s, {200, 150}, {280, 190}).status, SetupStatus::Ok);
    // The drag replaces the typed 1, 2 and 3 rather than filling in the missing height alone.
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(38, 38, 30, 14));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(201, 151, 80, 37));

    addRoi(s.video, s.rois);
    typeRoiValue(s.arena().aquarium, s.rois, RoiField::X, "1", -1);
    EXPECT_FALSE(typeRoiValue(s.arena().aquarium, s.rois, RoiField::Y, "2", -1).finished);
    EXPECT_FALSE(typeRoiValue(s.arena().aquarium, s.rois, RoiField::Width, "3", -1).finished);
    EXPECT_TRUE(s.rois.setting_roi);
}

TEST(RoiEditor, TextThatIsNotAWholeNumberIsNotTakenOver) {
    // The last text is a whole number but too large for a 32-bit int.
    for (const char* text : {"", "1.5", "ten", "3 mm", "99999999999"}) {
        testing::ViewedSession s;
        setUpEditor(s);
        addRoi(s.video, s.rois);
        const RoiTyped t = typeRoiValue(s.arena().aquarium, s.rois, RoiField::Width, text, -1);
        EXPECT_EQ(t.status, SetupStatus::RoiValueNotWholeNumber) << text;
        EXPECT_FALSE(s.rois.roi_width_set) << text;
        EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(0, 0, 0, 0)) << text;
    }
}

TEST(RoiEditor, EditingAFinishedRoiChangesOneValueAndItsPixels) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    drag(s, {200, 150}, {280, 190});
    addRoi(s.video, s.rois);
    drag(s, {120, 60}, {160, 100});
    const cv::Rect second_mm = s.rois.ROI_realsize[1], second_px = s.rois.ROIs[1];
    // Data kept beside the rectangle, which an edit of the rectangle must leave in place.
    s.rois.ROI_whenhot[0][3] = 2;

    const RoiTyped t = typeRoiValue(s.arena().aquarium, s.rois, RoiField::Height, "40", 0);
    EXPECT_EQ(t.status, SetupStatus::Ok);
    EXPECT_EQ(t.index, 0);
    EXPECT_FALSE(t.pending);
    EXPECT_FALSE(t.finished);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(38, 38, 30, 40));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(201, 151, 80, 106));
    EXPECT_EQ(s.rois.ROI_realsize[1], second_mm);
    EXPECT_EQ(s.rois.ROIs[1], second_px);
    EXPECT_EQ(s.rois.ROI_whenhot[0].at(3), 2);
    EXPECT_FALSE(s.rois.roi_height_set);

    // With two ROIs the valid selections are 0 and 1; -1 and 2 lie just outside.
    for (int selected : {-1, 2})
        EXPECT_EQ(typeRoiValue(s.arena().aquarium, s.rois, RoiField::X, "1", selected).status,
                  SetupStatus::RoiNone);
    EXPECT_EQ(s.rois.ROI_realsize[0].x, 38);
}

TEST(RoiEditor, SixthRoiIsGreyAgainAfterAClear) {
    testing::ViewedSession s;
    setUpEditor(s);
    const cv::Scalar grey(100, 100, 100);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            addRoi(s.video, s.rois);
            drag(s, {200, 150}, {280, 190});
        }
        ASSERT_EQ(s.rois.ROIs.size(), 6u);
        EXPECT_EQ(s.rois.ROI_color[0], cv::Scalar(0, 0, 255)) << round;
        EXPECT_EQ(s.rois.ROI_color[4], cv::Scalar(0, 190, 150)) << round;
        EXPECT_EQ(s.rois.ROI_color[5], grey) << round;
        // Each ROI beyond the fifth appends a grey and the clear keeps it, so the list holds 6
        // colours in the first round and 7 in the second, while index 5 is grey in both.
        EXPECT_EQ(s.rois.ROI_color.size(), 6u + round);
        expectParallel(s);
        clearAllRois(s.rois);
        expectParallel(s);
        EXPECT_TRUE(s.rois.ROIs.empty());
        EXPECT_FALSE(s.rois.roi_set);
    }
    EXPECT_EQ(s.rois.ROI_color.back(), grey);
}

TEST(RoiEditor, ClearWhilePendingEndsRoiModeSoNothingWritesToAMissingRoi) {
    testing::ViewedSession s;
    setUpEditor(s);
    addRoi(s.video, s.rois);
    typeRoiValue(s.arena().aquarium, s.rois, RoiField::X, "20", -1);
    // The press puts the session in mid-drag, so the clear has to end the drawing as well as the
    // pending state.
    s.view.mousedown = {200, 150};
    pressRoi(s.video, s.arena().aquarium, s.rois, s.view, ViewLayout{});

    EXPECT_TRUE(clearAllRois(s.rois));
    EXPECT_FALSE(s.rois.setting_roi);
    EXPECT_FALSE(s.rois.drawing_roi);
    EXPECT_FALSE(s.rois.roi_x_set);
    EXPECT_EQ(pressRoi(s.video, s.arena().aquarium, s.rois, s.view, ViewLayout{}), SetupStatus::RoiNone);
    EXPECT_EQ(releaseRoi(s.video, s.arena().aquarium, s.rois, s.view, {280, 190}, ViewLayout{}).status,
              SetupStatus::RoiNone);
    EXPECT_EQ(typeRoiValue(s.arena().aquarium, s.rois, RoiField::Y, "5", 0).status, SetupStatus::RoiNone);
    expectParallel(s);
    EXPECT_TRUE(s.rois.ROIs.empty());
    // The result tells whether there was anything to clear.
    EXPECT_FALSE(clearAllRois(s.rois));
}

}  // namespace
}  // namespace velkor
