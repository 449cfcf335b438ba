/*
 * Checks composeMainView() pixel by pixel: which overlays the flags select, where their edges
 * fall, and how mouse points in the view map into the video. Each table case starts from
 * blackFrameInputs(), lets its set function change flags and geometry, then samples the composed
 * image through expectPixel(). The tests after the table cover the fetched frame, several wells,
 * zoom, missing input and makeViewInputs(). Table points are (x, y), whereas at<cv::Vec3b>() takes
 * the row first.
 */
#include <functional>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "display/main_view.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

// Overlays are checked on a black 320 × 240 frame shown in the 640 × 480 view, so a view point
// maps to half its coordinates in the video.
ViewInputs blackFrameInputs() {
    ViewInputs in;
    in.checks.showoriginal = false;
    in.width0 = 320;
    in.height0 = 240;
    in.ROI_color = defaultRoiColors();
    return in;
}

struct Pixel {
    cv::Point at;
    cv::Scalar colour;    // black means nothing drawn there
    bool smooth = false;  // an anti-aliased edge: the colour dimmed by coverage, a little bleed
};

struct OverlayCase {
    const char* name;
    std::function<void(ViewInputs&)> set;
    std::vector<Pixel> pixels;
};

const cv::Scalar kBlack(0, 0, 0);
const cv::Scalar kLightYellow(128, 255, 255);
const cv::Scalar kRed(0, 0, 255);

// Exact pixels must match in each channel. Smooth ones allow for anti-aliasing: a channel that
// should be 0 may reach 40, and one that should be 255 must exceed 127.5, so partial coverage
// passes but an undrawn pixel does not.
void expectPixel(const cv::Mat& image, const Pixel& p, const char* name) {
    const cv::Vec3b got = image.at<cv::Vec3b>(p.at);
    for (int c = 0; c < 3; ++c) {
        if (!p.smooth) {
            EXPECT_EQ(got[c], p.colour[c]) << name << " at " << p.at << " channel " << c;
        } else if (p.colour[c] == 0) {
            EXPECT_LE(got[c], 40) << name << " at " << p.at << " channel " << c;
        } else {
            EXPECT_GT(got[c], 0.5 * p.colour[c]) << name << " at " << p.at << " channel " << c;
        }
    }
}

class OverlayTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayTest, DrawsWhatTheFlagsSelect) {
    ViewInputs in = blackFrameInputs();
    GetParam().set(in);
    const cv::Mat shown = composeMainView(in);
    // The image has the video's size, not the view's 640 × 480, so the sampled points are video
    // coordinates. ASSERT ends the case before at() could read outside a smaller image.
    ASSERT_EQ(shown.size(), cv::Size(320, 240));
    for (const Pixel& p : GetParam().pixels) expectPixel(shown, p, GetParam().name);
}

// Lays ROIs out in a row with left edges at x = 10, 60, 110 and so on. Each spans rows 100 to 139,
// so the pixel at (left edge, 120) tells whether that ROI was drawn and in which colour.
std::vector<cv::Rect> rois(int n) {
    std::vector<cv::Rect> r;
    for (int i = 0; i < n; ++i) r.emplace_back(10 + 50 * i, 100, 40, 40);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlayTest,
    ::testing::Values(
        OverlayCase{"RefPoint",
                    [](ViewInputs& in) {
                        in.reference_point_set = in.checks.showrefpoint = true;
                        in.refpoint = {100, 100};
                    },
                    {{{100, 100}, kRefPointColor}, {{103, 100}, kRefPointColor},
                     {{100, 97}, kRefPointColor}, {{105, 100}, kBlack}}},
        OverlayCase{"RefPointUnchecked",
                    [](ViewInputs& in) {
                        in.reference_point_set = true;
                        in.refpoint = {100, 100};
                    },
                    {{{100, 100}, kBlack}}},
        OverlayCase{"RefPointNotSet",
                    [](ViewInputs& in) {
                        in.checks.showrefpoint = true;
                        in.refpoint = {100, 100};
                    },
                    {{{100, 100}, kBlack}}},
        OverlayCase{"HeadAndTailRings",
                    [](ViewInputs& in) {
                        // The head ring has radius 4 and the tail ring radius 3, hence the samples
                        // at 50 + 4 and 150 + 3. The black centres tell rings from discs.
                        in.tracking_done = in.checks.showmarkers = true;
                        in.head = {50, 60};
                        in.tail = {150, 60};
                    },
                    {{{54, 60}, kHeadMarkerColor, true}, {{50, 64}, kHeadMarkerColor, true},
                     {{50, 60}, kBlack}, {{153, 60}, kTailMarkerColor, true},
                     {{150, 57}, kTailMarkerColor, true}, {{150, 60}, kBlack}}},
        OverlayCase{"MarkersBeforeTrackingEnds",
                    [](ViewInputs& in) {
                        in.checks.showmarkers = true;
                        in.head = {50, 60};
                        in.tail = {150, 60};
                    },
                    {{{54, 60}, kBlack}, {{153, 60}, kBlack}}},
        OverlayCase{"UntrackedFrameMarksTheCorner",
                    [](ViewInputs& in) { in.tracking_done = in.checks.showmarkers = true; },
                    {{{4, 0}, kHeadMarkerColor, true}, {{3, 0}, kTailMarkerColor, true}}},
        OverlayCase{"AquaboxTwoPixelsThick",
                    [](ViewInputs& in) {
                        // The outline covers three columns, one on either side of the edge: 19, 20
                        // and 21. The right edge is centred on the last column inside the box, 20
                        // + 100 - 1 = 119, and the bottom on row 30 + 80 - 1 = 109, so 121 and 111
                        // are already clear.
                        in.box_area_set = in.checks.showboxarea = true;
                        in.aquabox = {20, 30, 100, 80};
                    },
                    {{{19, 50}, kAquaboxColor}, {{20, 50}, kAquaboxColor}, {{21, 50}, kAquaboxColor},
                     {{22, 50}, kBlack}, {{119, 50}, kAquaboxColor}, {{121, 50}, kBlack},
                     {{60, 109}, kAquaboxColor}, {{60, 111}, kBlack}}},
        OverlayCase{"AquaboxHiddenWhileTheBoxToolIsArmed",
                    [](ViewInputs& in) {
                        // The stored box gives way as soon as the tool is armed, before any drag
                        // has begun.
                        in.box_area_set = in.checks.showboxarea = in.setting_box_area = true;
                        in.aquabox = {20, 30, 100, 80};
                    },
                    {{{20, 50}, kBlack}}},
        OverlayCase{"AquaboxUnchecked",
                    [](ViewInputs& in) {
                        in.box_area_set = true;
                        in.aquabox = {20, 30, 100, 80};
                    },
                    {{{20, 50}, kBlack}}},
        OverlayCase{"BoxDragAtHalfTheViewPoints",
                    [](ViewInputs& in) {
                        // The outline ends on column 100 - 1 = 99 and row 80 - 1 = 79. It is one
                        // pixel wide, as the black at x = 51 shows.
                        in.setting_box_area = in.drawing_box_area = true;
                        in.mousedown = {100, 100};  // video (50, 50)
                        in.mousenow = {200, 160};   // video (100, 80)
                    },
                    {{{50, 60}, kBoxDragColor}, {{51, 60}, kBlack}, {{99, 60}, kBoxDragColor},
                     {{100, 60}, kBlack}, {{70, 79}, kBoxDragColor}}},
        OverlayCase{"BoxDraggedUpAndLeftIsDrawn",
                    [](ViewInputs& in) {
                        // From video (100, 80) to (50, 50) the extents are -50 and -30. The far
                        // edge is still origin plus extent minus one, so it falls on 100 - 50 - 1
                        // = 49 and not on 50.
                        in.setting_box_area = in.drawing_box_area = true;
                        in.mousedown = {200, 160};
                        in.mousenow = {100, 100};
                    },
                    {{{100, 60}, kBoxDragColor}, {{49, 60}, kBoxDragColor}, {{70, 49}, kBoxDragColor}}},
        OverlayCase{"BoxDraggedWithOneNegativeExtentIsNot",
                    [](ViewInputs& in) {
                        // The width is -50 but the height +30; when the signs differ, nothing is
                        // drawn.
                        in.setting_box_area = in.drawing_box_area = true;
                        in.mousedown = {200, 100};
                        in.mousenow = {100, 160};
                    },
                    {{{100, 50}, kBlack}, {{50, 50}, kBlack}, {{100, 79}, kBlack}}},
        OverlayCase{"RoisWhileSettingLeaveOutTheNewOne",
                    [](ViewInputs& in) {
                        // The last entry of ROIs stands for the one being set, so only the first
                        // two of the three appear.
                        in.setting_roi = true;
                        in.ROIs = rois(3);
                    },
                    {{{10, 120}, kRed}, {{60, 120}, kLightYellow}, {{110, 120}, kBlack}}},
        OverlayCase{"StoredRoisShowWhileSettingWhateverTheCheckBox",
                    [](ViewInputs& in) {
                        in.setting_roi = in.roi_set = true;
                        in.ROIs = rois(2);
                    },
                    {{{10, 120}, kRed}, {{60, 120}, kBlack}}},
        OverlayCase{"RubberBandInTheNewRoisColour",
                    [](ViewInputs& in) {
                        // The empty last entry gives the band its colour index: entry 1 takes the
                        // second colour, light yellow, while the finished entry 0 stays red.
                        in.setting_roi = in.drawing_roi = true;
                        in.ROIs = {cv::Rect(10, 100, 40, 40), cv::Rect()};
                        in.mousedown = {100, 20};  // video (50, 10)
                        in.mousenow = {200, 80};   // video (100, 40)
                    },
                    {{{10, 120}, kRed}, {{50, 20}, kLightYellow}, {{51, 20}, kBlack}}},
        OverlayCase{"RubberBandWithoutItsOwnColourIsGrey",
                    [](ViewInputs& in) {
                        // An empty colour list has no entry for index 0, so the band falls back to
                        // kExtraRoiColor.
                        in.setting_roi = in.drawing_roi = true;
                        in.ROIs = {cv::Rect()};
                        in.ROI_color.clear();
                        in.mousedown = {100, 20};
                        in.mousenow = {200, 80};
                    },
                    {{{50, 20}, kExtraRoiColor}}},
        OverlayCase{"SixthRoiIsGrey",
                    [](ViewInputs& in) {
                        // The fifth ROI, at 10 + 50 × 4 = 210, still has a colour of its own; the
                        // sixth, at 260, takes the grey appended to the list.
                        in.roi_set = in.checks.showroi = true;
                        in.ROIs = rois(6);
                        in.ROI_color.push_back(kExtraRoiColor);
                    },
                    {{{10, 120}, kRed}, {{210, 120}, cv::Scalar(0, 190, 150)},
                     {{260, 120}, kExtraRoiColor}}},
        OverlayCase{"RoisUnchecked",
                    [](ViewInputs& in) {
                        in.roi_set = true;
                        in.ROIs = rois(2);
                    },
                    {{{10, 120}, kBlack}, {{60, 120}, kBlack}}},
        OverlayCase{"RoiCoversTheAquarium",
                    [](ViewInputs& in) {
                        // Both outlines share one rectangle, so the colour left on top reveals the
                        // order: ROIs are painted after the aquarium. Column 9 is the outer part
                        // of the outline and must be covered as well.
                        in.box_area_set = in.checks.showboxarea = true;
                        in.roi_set = in.checks.showroi = true;
                        in.aquabox = cv::Rect(10, 100, 40, 40);
                        in.ROIs = rois(1);
                    },
                    {{{10, 120}, kRed}, {{9, 120}, kRed}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ComposeMainView, ShowsTheFetchedFrameOnlyWhenShowOriginalIsChecked) {
    ViewInputs in = blackFrameInputs();
    in.frame = cv::Mat(240, 320, CV_8UC3, cv::Scalar(10, 20, 30));
    // The reference point is the mark to look for in both halves. It must not turn up in the
    // caller's frame, which would happen if the view drew on a plain cv::Mat copy, since such
    // copies share their pixels.
    in.reference_point_set = in.checks.showrefpoint = true;
    in.refpoint = {5, 5};

    in.checks.showoriginal = true;
    cv::Mat shown = composeMainView(in);
    EXPECT_EQ(shown.at<cv::Vec3b>(200, 200), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(shown.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(in.frame.at<cv::Vec3b>(5, 5), cv::Vec3b(10, 20, 30)) << "the caller's frame was drawn on";

    in.checks.showoriginal = false;
    shown = composeMainView(in);
    EXPECT_EQ(shown.at<cv::Vec3b>(200, 200), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(shown.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 255, 0));
}

// On a plate the well in focus is outlined apart from the others, and every well's number stands
// on a light halo so that it reads on dark plastic.
TEST(ComposeMainView, TheWellInFocusStandsOutAndNumbersHaveAHalo) {
    ViewInputs in = blackFrameInputs();
    in.checks.showboxarea = true;
    std::vector<Arena> arenas(2);
    arenas[0].aquarium.aquabox = {10, 10, 100, 100};
    arenas[1].aquarium.aquabox = {150, 10, 100, 100};
    addArenaOverlays(in, arenas, 0, 1);
    const cv::Mat shown = composeMainView(in);
    // The rectangles' left sides, halfway down.
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 10), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 150), cv::Vec3b(0, 165, 255));
    // Around the numbers in the top left corners, white; nowhere else in the wells.
    for (const cv::Rect& corner : {cv::Rect(12, 12, 20, 20), cv::Rect(152, 12, 20, 20)}) {
        // Demanding 250 in all three channels leaves out the blue and orange outlines. Asking for
        // more than 5 pixels avoids depending on the exact shape of the digits.
        cv::Mat white;
        cv::inRange(shown(corner), cv::Scalar(250, 250, 250), cv::Scalar(255, 255, 255), white);
        EXPECT_GT(cv::countNonZero(white), 5) << corner;
    }
}

TEST(ComposeMainView, AFrameThatCouldNotBeReadShowsBlackAtTheVideoSize) {
    // No frame is supplied, so the size of the black image has to come from width0 and height0.
    ViewInputs in = blackFrameInputs();
    in.checks.showoriginal = true;
    const cv::Mat shown = composeMainView(in);
    ASSERT_EQ(shown.size(), cv::Size(320, 240));
    EXPECT_EQ(cv::countNonZero(shown.reshape(1)), 0);
}

TEST(ComposeMainView, NoVideoGivesNothingToShow) {
    ViewInputs in;
    in.checks.showoriginal = true;
    in.reference_point_set = in.checks.showrefpoint = true;
    EXPECT_TRUE(composeMainView(in).empty());
    in.checks.zoomin = true;
    EXPECT_TRUE(composeMainView(in).empty());
}

TEST(ComposeMainView, ZoomCutsTheDrawnFrameToTheAquarium) {
    ViewInputs in = blackFrameInputs();
    in.checks.zoomin = in.checks.showboxarea = true;
    in.box_area_set = true;
    // For a height of 120 the view's 4:3 shape needs 160 columns, 20 more on each side than the
    // box has, so the canvas starts at video (40 - 20, 30). One canvas pixel spans 640 / 160 = 4
    // view points.
    in.aquabox = {40, 30, 120, 120};  // canvas 160 × 120, aquarium at x = 20
    in.setting_roi = in.drawing_roi = true;
    in.ROIs = {cv::Rect()};
    // In the zoomed view a view point p is video (p.x / 4 + 20, p.y / 4 + 30).
    in.mousedown = {160, 80};  // video (60, 50), canvas (40, 20)
    in.mousenow = {320, 240};  // video (100, 90), canvas (80, 60)

    const cv::Mat shown = composeMainView(in);
    ASSERT_EQ(shown.size(), cv::Size(160, 120));
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 20), cv::Vec3b(255, 0, 0));  // aquarium's left edge
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 18), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(shown.at<cv::Vec3b>(40, 40), cv::Vec3b(0, 0, 255));  // rubber band
    // The band covers canvas columns 40 to 79 and ends on row 59, just short of the pointer's (80,
    // 60).
    EXPECT_EQ(shown.at<cv::Vec3b>(40, 79), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(shown.at<cv::Vec3b>(59, 60), cv::Vec3b(0, 0, 255));
}

TEST(ComposeMainView, ZoomOnABoxWithoutExtentShowsAndMapsTheWholeFrame) {
    ViewInputs in = blackFrameInputs();
    in.checks.zoomin = true;
    // A width of -60 leaves nothing to cut out. Image and mouse mapping must fall back together:
    // at half scale the drag starts at video (50, 50), which puts its left edge on column 50.
    in.aquabox = {100, 100, -60, 40};
    in.setting_box_area = in.drawing_box_area = true;
    in.mousedown = {100, 100};
    in.mousenow = {200, 160};
    const cv::Mat shown = composeMainView(in);
    ASSERT_EQ(shown.size(), cv::Size(320, 240));
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 50), cv::Vec3b(255, 100, 100));
}

TEST(MakeViewInputs, TakesTheMarkersOfTheCurrentFrameWithoutAddingFrames) {
    testing::ViewedSession s;
    s.video.width0 = 320;
    s.video.height0 = 240;
    s.arena().results.heads[7] = {11, 12};
    s.arena().results.tails[7] = {13, 14};
    s.video.iframe_now = 7;
    ViewInputs in = makeViewInputs(s.video, s.arena().aquarium, s.rois, s.arena().results, s.view,
                                   DisplayChecks{}, cv::Mat());
    EXPECT_EQ(in.head, cv::Point(11, 12));
    EXPECT_EQ(in.tail, cv::Point(13, 14));

    // Frame 8 has no markers. Its lookup must yield (0, 0) without inserting, as operator[] on a
    // map would, or merely viewing a frame would add an entry to the results.
    s.video.iframe_now = 8;
    in = makeViewInputs(s.video, s.arena().aquarium, s.rois, s.arena().results, s.view, DisplayChecks{},
                        cv::Mat());
    EXPECT_EQ(in.head, cv::Point(0, 0));
    EXPECT_EQ(s.arena().results.heads.size(), 1u);
    EXPECT_EQ(s.arena().results.tails.size(), 1u);
}

}  // namespace
}  // namespace velkor
