/*
 * Checks that a picture keeps its proportions in a view of another shape, and that clicks, drags
 * and painted pixels agree on where it lies. The first tests take fitPicture alone: its scale, its
 * placement between bars and its conversions between view and video coordinates. The mapping tests
 * then compare the fitted layout with the stretched one, which must give the same points where no
 * bars arise. The last tests compose real images and replay mouse drags, and measure the outcome
 * against the same geometry.
 */
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "display/fitted_view.h"
#include "display/main_view.h"
#include "display/view_mapping.h"
#include "setup/aquarium_box.h"
#include "setup/roi_editor.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

struct FitCase {
    const char* name;
    cv::Rect source;
    cv::Size view;
    // View pixels per video pixel, so a 1280-wide frame shown 640 wide has 0.5.
    double scale;
    cv::Rect2d picture;  // view pixels
};

// GoogleTest finds this overload through the type's namespace and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FittedViews : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedViews, OneScaleCentredBetweenBars) {
    const FitCase& c = GetParam();
    const FittedView fit = fitPicture(c.source, c.view);
    EXPECT_NEAR(fit.scale, c.scale, 1e-9);
    const cv::Rect2d r = fit.picture();
    EXPECT_NEAR(r.x, c.picture.x, 1e-9);
    EXPECT_NEAR(r.y, c.picture.y, 1e-9);
    EXPECT_NEAR(r.width, c.picture.width, 1e-9);
    EXPECT_NEAR(r.height, c.picture.height, 1e-9);
    // The bars are equal on both sides and the picture touches the view on the other axis.
    EXPECT_NEAR(r.x * 2 + r.width, c.view.width, 1e-9);
    EXPECT_NEAR(r.y * 2 + r.height, c.view.height, 1e-9);
}

TEST_P(FittedViews, VideoToViewToVideoRoundTrips) {
    const FitCase& c = GetParam();
    const FittedView fit = fitPicture(c.source, c.view);
    const cv::Rect s = c.source;
    // Both outer corners, the centre and one point off the pixel grid. The far corner is the
    // exclusive edge, one past the last pixel.
    for (const cv::Point2d p : {cv::Point2d(s.x, s.y), cv::Point2d(s.x + s.width, s.y + s.height),
                                cv::Point2d(s.x + s.width * 0.5, s.y + s.height * 0.5),
                                cv::Point2d(s.x + 17.25, s.y + s.height - 3.5)}) {
        const cv::Point2d back = fit.toVideo(fit.toView(p));
        EXPECT_NEAR(back.x, p.x, 1e-6) << p;
        EXPECT_NEAR(back.y, p.y, 1e-6) << p;
    }
    // A video pixel clicked at the view pixel under its centre comes back within half a pixel
    // plus the view pixel's own width in video pixels.
    for (int y = s.y; y < s.y + s.height; y += 7) {
        for (int x = s.x; x < s.x + s.width; x += 11) {
            const cv::Point2d centre = fit.toView({x + 0.5, y + 0.5});
            // floor picks the view pixel that contains the centre, as a mouse event reports whole
            // pixels. Where a bar ends in the middle of a view pixel, that pixel must still count
            // as picture.
            const cv::Point click(static_cast<int>(std::floor(centre.x)),
                                  static_cast<int>(std::floor(centre.y)));
            ASSERT_TRUE(fit.onPicture(click)) << x << "," << y;
            // The click stands for the middle of its view pixel, hence the added half on both
            // axes.
            const cv::Point2d back = fit.toVideo(cv::Point2d(click) + cv::Point2d(0.5, 0.5));
            // The middle of a view pixel is at most half a view pixel from the true spot, which is
            // 0.5 / scale in video pixels: one whole pixel at scale 0.5, but 0.0625 at scale 8.
            ASSERT_LE(std::abs(back.x - (x + 0.5)), 0.5 / fit.scale + 1e-9) << x << "," << y;
            ASSERT_LE(std::abs(back.y - (y + 0.5)), 0.5 / fit.scale + 1e-9) << x << "," << y;
            // From scale 1 upwards a video pixel covers at least one view pixel, so the click must
            // return exactly the pixel it was aimed at. Below that, several video pixels share a
            // view pixel and this cannot hold.
            if (fit.scale >= 1.0) {
                ASSERT_EQ(static_cast<int>(std::floor(back.x)), x);
                ASSERT_EQ(static_cast<int>(std::floor(back.y)), y);
            }
        }
    }
}

TEST_P(FittedViews, BarsAreOffThePicture) {
    const FitCase& c = GetParam();
    const FittedView fit = fitPicture(c.source, c.view);
    const cv::Rect2d r = fit.picture();
    EXPECT_TRUE(fit.onPicture({c.view.width / 2, c.view.height / 2}));
    // A bar narrower than one view pixel shares the edge pixel with the picture, so the edge is
    // tested only when the bar covers it completely.
    if (r.x >= 1.0) {
        EXPECT_FALSE(fit.onPicture({0, c.view.height / 2}));
        EXPECT_FALSE(fit.onPicture({c.view.width - 1, c.view.height / 2}));
    }
    if (r.y >= 1.0) {
        EXPECT_FALSE(fit.onPicture({c.view.width / 2, 0}));
        EXPECT_FALSE(fit.onPicture({c.view.width / 2, c.view.height - 1}));
    }
    if (fit.fills) {
        EXPECT_TRUE(fit.onPicture({0, 0}));
        EXPECT_TRUE(fit.onPicture({c.view.width - 1, c.view.height - 1}));
    }
}

// The names given by the lambda become part of the test names, so they must be unique and free of
// spaces and punctuation. The cases scale up as well as down: 160x90 in 1280x900 grows by 8 to
// 1280x720, leaving bars of 90 rows. The portrait case is about 271.7 wide, so its bars end
// between pixels.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FittedViews,
    ::testing::Values(
        FitCase{"FourThirds", {0, 0, 640, 480}, {640, 480}, 1.0, {0, 0, 640, 480}},
        FitCase{"FourThirdsLarge", {0, 0, 1280, 960}, {640, 480}, 0.5, {0, 0, 640, 480}},
        FitCase{"SixteenNine", {0, 0, 1280, 720}, {640, 480}, 0.5, {0, 60, 640, 360}},
        FitCase{"SixteenNineLargeView", {0, 0, 1920, 1080}, {1600, 1000}, 1600.0 / 1920, {0, 50, 1600, 900}},
        FitCase{"Portrait",
                {0, 0, 480, 848},
                {640, 480},
                480.0 / 848,
                {(640 - 480 * 480.0 / 848) / 2, 0, 480 * 480.0 / 848, 480}},
        FitCase{"Square", {0, 0, 500, 500}, {640, 480}, 0.96, {80, 0, 480, 480}},
        FitCase{"SmallVideoBigView", {0, 0, 160, 90}, {1280, 900}, 8.0, {0, 90, 1280, 720}},
        FitCase{"ZoomedAquarium", {100, 50, 400, 400}, {640, 480}, 1.2, {80, 0, 480, 480}},
        FitCase{"ZoomedWideAquarium", {0, 0, 600, 300}, {640, 480}, 640.0 / 600, {0, 80, 640, 320}}),
    [](const ::testing::TestParamInfo<FitCase>& param_info) { return std::string(param_info.param.name); });

// These frames are 4:3 like the view, so no bars arise and the two layouts must agree to the exact
// pixel, not just nearly.
TEST(FittedMapping, FrameWithTheViewsProportionsMapsAsTheStretchedView) {
    for (const cv::Size frame :
         {cv::Size(640, 480), cv::Size(1280, 960), cv::Size(320, 240), cv::Size(1024, 768)}) {
        const ViewLayout stretched{{640, 480}, false, ViewShape::Stretched};
        const ViewLayout fitted{{640, 480}, false, ViewShape::Fitted};
        EXPECT_FALSE(letterboxedFrame(fitted, frame.width, frame.height));
        for (int y = 0; y < 480; y += 13) {
            for (int x = 0; x < 640; x += 3) {
                const cv::Rect box(0, 0, frame.width, frame.height);
                ASSERT_EQ(mapViewToVideo({x, y}, fitted, frame.width, frame.height, box),
                          mapViewToVideo({x, y}, stretched, frame.width, frame.height, box))
                    << frame << " " << x << "," << y;
                ASSERT_TRUE(viewPointOnPicture({x, y}, fitted, frame.width, frame.height, box));
            }
        }
    }
}

// The boxes are not 4:3, so the layouts would part here if the fitted shape changed the mapping of
// a zoomed view. The results must stay equal for clicks across the view.
TEST(FittedMapping, ZoomedViewMapsAsItAlwaysHas) {
    for (const cv::Rect box :
         {cv::Rect(100, 50, 400, 400), cv::Rect(0, 0, 600, 300), cv::Rect(33, 21, 317, 199)}) {
        const ViewLayout stretched{{640, 480}, true, ViewShape::Stretched};
        const ViewLayout fitted{{640, 480}, true, ViewShape::Fitted};
        for (int y = 0; y < 480; y += 7) {
            for (int x = 0; x < 640; x += 5) {
                ASSERT_EQ(mapViewToVideo({x, y}, fitted, 1280, 720, box),
                          mapViewToVideo({x, y}, stretched, 1280, 720, box))
                    << box << " " << x << "," << y;
            }
        }
    }
}

// The scale is 0.5 with bars of 60 rows, so a click at 100,110 maps to 100 / 0.5 = 200 and (110 -
// 60) / 0.5 = 100. The picture covers rows 60 to 419, which puts 59 and 420 on the bars.
TEST(FittedMapping, WideFrameKeepsItsShapeAndIgnoresTheBars) {
    const ViewLayout fitted{{640, 480}, false, ViewShape::Fitted};
    const cv::Rect whole(0, 0, 1280, 720);
    EXPECT_TRUE(letterboxedFrame(fitted, 1280, 720));
    EXPECT_EQ(mapViewToVideo({320, 240}, fitted, 1280, 720, whole), cv::Point(640, 360));
    EXPECT_EQ(mapViewToVideo({0, 60}, fitted, 1280, 720, whole), cv::Point(0, 0));
    EXPECT_EQ(mapViewToVideo({100, 110}, fitted, 1280, 720, whole), cv::Point(200, 100));
    EXPECT_FALSE(viewPointOnPicture({320, 59}, fitted, 1280, 720, whole));
    EXPECT_TRUE(viewPointOnPicture({320, 60}, fitted, 1280, 720, whole));
    EXPECT_TRUE(viewPointOnPicture({320, 419}, fitted, 1280, 720, whole));
    EXPECT_FALSE(viewPointOnPicture({320, 420}, fitted, 1280, 720, whole));
    // The stretched view has no bars: every point is on the picture.
    EXPECT_TRUE(viewPointOnPicture({320, 0}, ViewLayout{}, 1280, 720, whole));
}

// A filled white disc in the middle of a black frame of the given size.
cv::Mat discFrame(cv::Size size, int radius) {
    cv::Mat frame(size, CV_8UC3, cv::Scalar::all(0));
    cv::circle(frame, {size.width / 2, size.height / 2}, radius, cv::Scalar::all(255), -1, cv::LINE_8);
    return frame;
}

cv::Rect brightBounds(const cv::Mat& image) {
    cv::Mat grey, mask;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // Grey pixels at a scaled edge count only when brighter than 127, so blending moves the
    // measured bounds very little.
    cv::threshold(grey, mask, 127, 255, cv::THRESH_BINARY);
    return cv::boundingRect(mask);
}

TEST(FittedComposition, ADiscStaysRoundAndLandsWhereTheMappingSaysInEveryShape) {
    struct Case {
        cv::Size frame;
        cv::Size view;
    };
    for (const Case c : {Case{{1280, 720}, {640, 480}}, Case{{480, 848}, {640, 480}},
                         Case{{1920, 1080}, {1600, 1000}}, Case{{360, 640}, {1280, 720}}}) {
        ViewInputs in;
        // A fifth of the height also fits the portrait frames: 848 / 5 gives radius 169, about 339
        // across in a width of 480.
        in.frame = discFrame(c.frame, c.frame.height / 5);
        in.width0 = c.frame.width;
        in.height0 = c.frame.height;
        in.view = c.view;
        in.shape = ViewShape::Fitted;
        const cv::Mat shown = composeMainView(in);
        ASSERT_EQ(shown.size(), c.view);
        const cv::Rect disc = brightBounds(shown);
        // Stretching would show clearly here: 1280x720 forced into 640x480 would make the disc
        // about 144 wide and 193 high. Two pixels are left for rounding at the edges.
        EXPECT_LE(std::abs(disc.width - disc.height), 2) << c.frame << " in " << c.view << ": " << disc;

        const FittedView fit = fitPicture({0, 0, c.frame.width, c.frame.height}, c.view);
        // The disc is centred on a whole pixel, whose middle lies half a pixel further along both
        // axes.
        const cv::Point2d centre = fit.toView({c.frame.width / 2 + 0.5, c.frame.height / 2 + 0.5});
        EXPECT_NEAR(disc.x + disc.width * 0.5, centre.x, 1.5) << c.frame;
        EXPECT_NEAR(disc.y + disc.height * 0.5, centre.y, 1.5) << c.frame;
        // The bars stay black.
        const cv::Rect2d pic = fit.picture();
        // Samples a strip one pixel wide at the left edge when the bars are at the sides,
        // otherwise at the top.
        const cv::Rect bar = pic.x >= 2 ? cv::Rect(0, 0, 1, c.view.height) : cv::Rect(0, 0, c.view.width, 1);
        EXPECT_EQ(cv::norm(shown(bar), cv::NORM_INF), 0.0) << c.frame;
    }
}

TEST(FittedComposition, FrameWithTheViewsProportionsIsTheStretchedPicture) {
    ViewInputs in;
    in.frame = discFrame({1280, 960}, 100);
    // A coloured disc cut by the left edge makes a shift, a mirrored image or swapped channels
    // visible, which the centred white disc alone would not.
    cv::circle(in.frame, {10, 900}, 30, cv::Scalar(0, 200, 100), -1);
    in.width0 = 1280;
    in.height0 = 960;
    const cv::Mat stretched = composeMainView(in);
    cv::Mat expected;
    // The stretched composition is brought to the view's size first, so that both pictures can be
    // compared pixel for pixel.
    ASSERT_EQ(fitToViewC3(stretched, kMainViewSize, expected), ViewFit::Shown);
    in.shape = ViewShape::Fitted;
    const cv::Mat fitted = composeMainView(in);
    ASSERT_EQ(fitted.size(), kMainViewSize);
    EXPECT_EQ(cv::norm(fitted, expected, cv::NORM_INF), 0.0);
}

// The 400x400 box is scaled by 1.2 to 480x480 and centred, so it covers columns 80 to 559. The
// frame has the same colour everywhere and reaches past the right side of the box, so black there
// shows that the neighbouring video is left out.
TEST(FittedComposition, ZoomedAquariumFillsTheHeightWithTheVideoBeyondTheFrameBlack) {
    ViewInputs in;
    in.frame = cv::Mat(720, 1280, CV_8UC3, cv::Scalar(40, 80, 120));
    in.width0 = 1280;
    in.height0 = 720;
    in.aquabox = {100, 50, 400, 400};
    in.checks.zoomin = true;
    in.shape = ViewShape::Fitted;
    const cv::Mat shown = composeMainView(in);
    ASSERT_EQ(shown.size(), kMainViewSize);
    EXPECT_EQ(shown.at<cv::Vec3b>(240, 79), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(shown.at<cv::Vec3b>(240, 80), cv::Vec3b(40, 80, 120));
    EXPECT_EQ(shown.at<cv::Vec3b>(240, 559), cv::Vec3b(40, 80, 120));
    EXPECT_EQ(shown.at<cv::Vec3b>(240, 560), cv::Vec3b(0, 0, 0));
}

TEST(FittedDrag, BoxDraggedOnAPortraitVideoIsTheBoxGivenByNumbers) {
    testing::ViewedSession s;
    s.video.width0 = 480;
    s.video.height0 = 848;
    s.arena().aquarium.aquabox = {0, 0, 480, 848};
    const cv::Size view(1000, 700);  // scale 700 / 848, bars left and right
    const ViewLayout layout{view, false, ViewShape::Fitted};
    const FittedView fit = fittedMainView(layout, 480, 848, s.arena().aquarium.aquabox);
    for (const cv::Rect wanted :
         {cv::Rect(40, 100, 400, 600), cv::Rect(0, 0, 480, 848), cv::Rect(123, 456, 211, 97)}) {
        // No press is simulated, so the flags of a drag in progress are set by hand.
        s.arena().aquarium.setting_box_area = s.arena().aquarium.drawing_box_area = true;
        const cv::Point2d a = fit.toView(wanted.tl()), b = fit.toView(wanted.br());
        // Rounding to whole view pixels moves a corner by up to half a view pixel. Corner 40,100
        // falls at about 334.9,82.5, becomes 335,83 and maps back to about 40.1,100.5.
        s.view.mousedown = {cvRound(a.x), cvRound(a.y)};
        s.view.mousenow = {cvRound(b.x), cvRound(b.y)};
        // The rubber band shows the same box while the button is held.
        ViewInputs in =
            makeViewInputs(s.video, s.arena().aquarium, s.rois, s.arena().results, s.view, {}, {});
        in.view = view;
        in.shape = ViewShape::Fitted;
        // The band is worked out before releaseBox runs, while the session still holds the state
        // of the drag.
        const cv::Rect band = rubberBandRect(in);
        const BoxRelease r = releaseBox(s.video, s.arena().aquarium, s.rois, s.view, layout);
        ASSERT_EQ(r.status, SetupStatus::Ok);
        // One view pixel is 848 / 700 = 1.2 video pixels, so a dragged corner lands within one.
        EXPECT_LE(std::abs(r.box.x - wanted.x), 1) << wanted << " " << r.box;
        EXPECT_LE(std::abs(r.box.y - wanted.y), 1) << wanted << " " << r.box;
        EXPECT_LE(std::abs(r.box.br().x - wanted.br().x), 1) << wanted << " " << r.box;
        EXPECT_LE(std::abs(r.box.br().y - wanted.br().y), 1) << wanted << " " << r.box;
        EXPECT_EQ(band, r.box);
        // Starts the next drag from the whole frame again, whatever the release stored.
        s.arena().aquarium.aquabox = {0, 0, 480, 848};
    }
}

TEST(FittedDrag, RoiDraggedOnAWideVideoLandsOnItsMillimetres) {
    testing::ViewedSession s;
    s.video.video_set = true;
    s.video.width0 = 1280;
    s.video.height0 = 720;
    s.arena().aquarium.aquabox = {0, 0, 1280, 720};
    s.arena().aquarium.boxarea_realsize = {1280, 720};  // one millimetre per pixel
    s.rois.ROI_color = defaultRoiColors();
    // The region must exist before the drag: the press and release below fill in this entry, which
    // is read back at index 0.
    ASSERT_EQ(addRoi(s.video, s.rois).status, SetupStatus::Ok);
    const ViewLayout layout{{640, 480}, false, ViewShape::Fitted};  // scale 0.5, bars of 60 rows
    s.view.mousedown = {100, 110};
    ASSERT_EQ(pressRoi(s.video, s.arena().aquarium, s.rois, s.view, layout), SetupStatus::Ok);
    // The press at 100,110 is video point 200,100 and the release at 300,260 is 600,400, which
    // gives a region of 400x300. At one millimetre per pixel the real size and the pixel box have
    // the same numbers.
    const RoiRelease r = releaseRoi(s.video, s.arena().aquarium, s.rois, s.view, {300, 260}, layout);
    ASSERT_EQ(r.status, SetupStatus::Ok);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(200, 100, 400, 300));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(200, 100, 400, 300));
}

}  // namespace
}  // namespace velkor
