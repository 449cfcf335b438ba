/*
 * Checks the path from typed text or a mouse drag to the stored aquarium box. Text is parsed to an
 * int and a committed size rescales the ROI millimetres, while a drag in view pixels is mapped to
 * video pixels, put in order and clipped before it replaces the box. The tests work on a session
 * that a helper fills first; setUpBoxMode builds on setUpOneRoi and overwrites part of it. Refused
 * input has to leave the stored sizes and rectangles as they were.
 */
#include <optional>

#include <gtest/gtest.h>

#include "setup/aquarium_box.h"
#include "setup/whole_number.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

TEST(WholeNumber, ReadsOnlyWholeDecimalNumbersOfTheIntRange) {
    const struct {
        const char* text;
        // nullopt marks text that must be refused, so a refusal cannot be mistaken for the valid
        // number 0. One step past the int range, as in 2147483648, is refused as well, neither
        // wrapped nor clamped.
        std::optional<int> value;
    } cases[] = {
        {"300", 300},
        {" 42\t", 42},
        {"+7", 7},
        {"-15", -15},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
        {"12 3", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\xef\xbc\x91\xef\xbc\x92", std::nullopt},  // full-width digits
    };
    for (const auto& c : cases) EXPECT_EQ(parseWholeNumber(c.text), c.value) << '"' << c.text << '"';
}

// The ROI's corner lies 100 pixels right of and below the box's corner. With 150 mm over 400
// pixels that is 37.5, rounded to 38, and its 80 by 40 pixels become 30 by 15 mm, so the stored
// millimetres start out consistent.
void setUpOneRoi(testing::ViewedSession& s) {
    s.video.width0 = 640;
    s.video.height0 = 480;
    s.arena().aquarium.aquabox = {100, 50, 400, 400};
    s.rois.ROIs = {{200, 150, 80, 40}};
    s.rois.ROI_realsize = {{38, 38, 30, 15}};
}

TEST(BoxRealSize, CommittedWidthRescalesTheRoiMillimetresOnly) {
    testing::ViewedSession s;
    setUpOneRoi(s);
    const RealSizeCommit c = commitBoxRealSize(s.arena().aquarium, s.rois, BoxAxis::Width, "300");
    EXPECT_EQ(c.status, SetupStatus::Ok);
    EXPECT_EQ(c.value, 300);
    EXPECT_EQ(s.arena().aquarium.boxarea_realsize, cv::Point(300, 150));
    // Across, 300 mm now span 400 pixels: (200 - 100) * 300 / 400 = 75 and 80 * 300 / 400 = 60.
    // The vertical values stay at 38 and 15 because the height is still 150 mm.
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(75, 38, 60, 15));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(200, 150, 80, 40));

    EXPECT_EQ(commitBoxRealSize(s.arena().aquarium, s.rois, BoxAxis::Height, " 75 ").status, SetupStatus::Ok);
    EXPECT_EQ(s.arena().aquarium.boxarea_realsize, cv::Point(300, 75));
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(75, 19, 60, 8));  // 18.75 and 7.5 (to even)
}

TEST(BoxRealSize, RefusedTextKeepsSizeAndRois) {
    const struct {
        const char* text;
        SetupStatus status;
    } cases[] = {{"0", SetupStatus::RealSizeNotPositive},
                 {"-20", SetupStatus::RealSizeNotPositive},
                 {"", SetupStatus::RealSizeNotWholeNumber},
                 {"12.5", SetupStatus::RealSizeNotWholeNumber},
                 {"wide", SetupStatus::RealSizeNotWholeNumber}};
    for (const auto& c : cases) {
        for (BoxAxis axis : {BoxAxis::Width, BoxAxis::Height}) {
            testing::ViewedSession s;
            setUpOneRoi(s);
            // These values differ from what a rescale at 150 mm would give (38, 38, 30, 15), so a
            // refused commit that still recalculated the ROI would show up.
            s.rois.ROI_realsize[0] = {1, 2, 3, 4};
            EXPECT_EQ(commitBoxRealSize(s.arena().aquarium, s.rois, axis, c.text).status, c.status) << c.text;
            EXPECT_EQ(s.arena().aquarium.boxarea_realsize, cv::Point(150, 150)) << c.text;
            EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(1, 2, 3, 4)) << c.text;
        }
    }
}

TEST(DraggedBox, IsNormalisedAndClippedToTheFrame) {
    const struct {
        const char* name;
        cv::Point press, now;
        cv::Rect box;
    } cases[] = {
        {"down-right", {100, 50}, {500, 450}, {100, 50, 400, 400}},
        {"up-left", {1000, 600}, {200, 150}, {200, 150, 800, 450}},
        {"up-right", {200, 600}, {1000, 150}, {200, 150, 800, 450}},
        {"past every edge", {-30, -10}, {1500, 900}, {0, 0, 1280, 720}},
        {"half outside", {1200, 700}, {1400, 800}, {1200, 700, 80, 20}},
        {"one pixel", {5, 5}, {6, 6}, {5, 5, 1, 1}},
        {"zero width", {300, 100}, {300, 400}, {}},
        {"zero height", {100, 300}, {400, 300}, {}},
        {"click", {7, 7}, {7, 7}, {}},
        {"wholly outside", {1300, 100}, {1500, 400}, {}},
        {"touching the right edge only", {1280, 100}, {1290, 200}, {}},
    };
    // The far corner is exclusive: (5, 5) to (6, 6) is one pixel, and a drag starting at x = 1280
    // has no width left in the frame. An empty drag must give the all-zero rectangle, not one that
    // keeps a position.
    for (const auto& c : cases) EXPECT_EQ(normaliseDraggedBox(c.press, c.now, 1280, 720), c.box) << c.name;
}

void setUpBoxMode(testing::ViewedSession& s) {
    setUpOneRoi(s);
    // Replaces the 640 by 480 frame of setUpOneRoi. The box fills the new frame, and both flags
    // are on as in the middle of a drag.
    s.video.width0 = 1280;
    s.video.height0 = 720;
    s.arena().aquarium.aquabox = {0, 0, 1280, 720};
    s.rois.ROIs = {{200, 150, 80, 40}};
    s.arena().aquarium.setting_box_area = s.arena().aquarium.drawing_box_area = true;
}

TEST(BoxRelease, StoresTheDragUpAndLeftWithPositiveExtent) {
    testing::ViewedSession s;
    setUpBoxMode(s);
    // The view is 640 by 480, so x doubles and y grows by 1.5: the press lands on (1000, 600) and
    // the release on (200, 150), which gives a box of 800 by 450 from the upper left corner.
    s.view.mousedown = {500, 400};
    s.view.mousenow = {100, 100};
    const BoxRelease r = releaseBox(s.video, s.arena().aquarium, s.rois, s.view, ViewLayout{});
    EXPECT_EQ(r.status, SetupStatus::Ok);
    EXPECT_EQ(s.arena().aquarium.aquabox, cv::Rect(200, 150, 800, 450));
    EXPECT_TRUE(s.arena().aquarium.box_area_set);
    EXPECT_FALSE(s.arena().aquarium.setting_box_area);
    EXPECT_FALSE(s.arena().aquarium.drawing_box_area);
    // The ROI keeps its pixels; its millimetres follow the new box: 0 and 80 * 150 / 800 = 15.
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(0, 0, 15, 13));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(200, 150, 80, 40));
}

TEST(BoxRelease, ZoomedDragMapsWithTheBoxOnScreen) {
    testing::ViewedSession s;
    setUpBoxMode(s);
    // Both points must be mapped with this box before the release overwrites it. Its 400 pixels
    // fill the view height at scale 1.2, leaving bars of 80 at the sides: (560 - 80) / 1.2 + 100 =
    // 500.
    s.arena().aquarium.aquabox = {100, 50, 400, 400};
    s.view.mousedown = {320, 240};  // the aquarium's centre (300, 250)
    s.view.mousenow = {560, 480};   // (300 + 200, 250 + 200)
    ASSERT_EQ(releaseBox(s.video, s.arena().aquarium, s.rois, s.view, ViewLayout{{640, 480}, true}).status,
              SetupStatus::Ok);
    EXPECT_EQ(s.arena().aquarium.aquabox, cv::Rect(300, 250, 200, 200));
}

TEST(BoxRelease, EmptyDragIsRefusedAndKeepsTheOldBox) {
    testing::ViewedSession s;
    setUpBoxMode(s);
    s.arena().aquarium.aquabox = {10, 20, 300, 200};
    s.rois.ROI_realsize[0] = {1, 2, 3, 4};
    s.view.mousedown = {200, 100};
    s.view.mousenow = {200, 300};
    const BoxRelease r = releaseBox(s.video, s.arena().aquarium, s.rois, s.view, ViewLayout{});
    EXPECT_EQ(r.status, SetupStatus::BoxEmpty);
    EXPECT_EQ(s.arena().aquarium.aquabox, cv::Rect(10, 20, 300, 200));
    EXPECT_FALSE(s.arena().aquarium.box_area_set);
    // A refused drag still ends the setting mode, although box_area_set stays false and the old
    // box remains.
    EXPECT_FALSE(s.arena().aquarium.setting_box_area);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(1, 2, 3, 4));
}

TEST(ReferencePoint, ReleaseStoresThePressPointInVideoPixels) {
    testing::ViewedSession s;
    setUpBoxMode(s);
    s.arena().aquarium.setting_box_area = false;
    s.arena().aquarium.setting_reference_point = true;
    s.view.mousedown = {1, 3};
    s.view.mousenow = {600, 400};
    // The release position (600, 400) plays no part. The press maps to (2, 4.5), and the half
    // rounds to the even 4.
    EXPECT_EQ(releaseReferencePoint(s.video, s.arena().aquarium, s.view, ViewLayout{}), cv::Point(2, 4));
    EXPECT_EQ(s.arena().aquarium.refpoint, cv::Point(2, 4));
    EXPECT_TRUE(s.arena().aquarium.reference_point_set);
    EXPECT_FALSE(s.arena().aquarium.setting_reference_point);
}

}  // namespace
}  // namespace velkor
