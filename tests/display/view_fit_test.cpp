/*
 * Checks how pictures are brought to the main view: where a zoomed box lies on a canvas of the
 * view's proportions, which pixels and black bars fill that canvas, and how an image is stretched
 * to a given size as BGR. The layout cases fix canvas size and offset as plain numbers, and the
 * zoom tests pick their pixels by such numbers. The expected values hold for a kMainViewSize of
 * 640 x 480, so changing that constant means working them out again.
 */
#include <gtest/gtest.h>

#include "display/view_fit.h"

namespace velkor {
namespace {

struct ZoomCase {
    const char* name;
    cv::Size aquarium;
    cv::Size canvas;
    cv::Point offset;
};

class ZoomLayoutTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomLayoutTest, CentresTheAquariumOnACanvasOfTheViewsAspect) {
    const ZoomLayout layout = zoomCanvasLayout(GetParam().aquarium, kMainViewSize);
    EXPECT_EQ(layout.canvas, GetParam().canvas);
    EXPECT_EQ(layout.offset, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Aquaria, ZoomLayoutTest,
                         ::testing::Values(
                             // narrower than 4:3: 640 · 400 / 480 = 533 columns, x from 266.5 − 200
                             ZoomCase{"Square", {400, 400}, {533, 400}, {66, 0}},
                             // wider than 4:3: 480 · 600 / 640 = 450 rows, y from 225 − 150
                             ZoomCase{"Wide", {600, 300}, {600, 450}, {0, 75}},
                             ZoomCase{"ExactlyTheView", {640, 480}, {640, 480}, {0, 0}},
                             // 133 columns (integer division), x = (int)(66.5 − 0.5)
                             ZoomCase{"OneColumn", {1, 100}, {133, 100}, {66, 0}},
                             // 480 · 640 / 640 = 480 rows, y = (int)(240 − 0.5) truncates to 239
                             ZoomCase{"OneRow", {640, 1}, {640, 480}, {0, 239}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Blue carries the column and green the row, both modulo 256, so a pixel taken one place off has
// another value. Red stays at 200, so no frame pixel can be mistaken for a black bar.
cv::Mat gradientFrame(int cols, int rows) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x % 256), static_cast<uchar>(y % 256), 200);
    return m;
}

TEST(ZoomToAquarium, PutsTheBoxPixelsAtTheLayoutOffsetOnBlack) {
    const cv::Mat frame = gradientFrame(1280, 720);
    const cv::Rect box(100, 50, 400, 400);
    const cv::Mat canvas = zoomToAquarium(frame, box, kMainViewSize);
    ASSERT_EQ(canvas.size(), cv::Size(533, 400));
    // The box's columns 0 to 399 lie at canvas columns 66 to 465, so 65 and 466, read below, are
    // the bar columns right beside it.
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 66), frame.at<cv::Vec3b>(50, 100));
    EXPECT_EQ(canvas.at<cv::Vec3b>(399, 465), frame.at<cv::Vec3b>(449, 499));
    EXPECT_EQ(canvas.at<cv::Vec3b>(200, 65), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(canvas.at<cv::Vec3b>(200, 466), cv::Vec3b(0, 0, 0));
}

TEST(ZoomToAquarium, ABoxReachingOutOfTheFrameKeepsItsLayoutWithBlackOutside) {
    const cv::Mat frame = gradientFrame(320, 240);
    const cv::Rect box(200, 120, 200, 150);  // 4:3, right and bottom parts outside the frame
    const cv::Mat canvas = zoomToAquarium(frame, box, kMainViewSize);
    ASSERT_EQ(canvas.size(), cv::Size(200, 150));
    // The box spans columns 200 to 399 and rows 120 to 269, while the frame ends at 319 and 239.
    // Box pixel 319 - 200 = 119 is thus the last with a picture, and 120 is black.
    EXPECT_EQ(canvas.at<cv::Vec3b>(0, 0), frame.at<cv::Vec3b>(120, 200));
    EXPECT_EQ(canvas.at<cv::Vec3b>(119, 119), frame.at<cv::Vec3b>(239, 319));
    EXPECT_EQ(canvas.at<cv::Vec3b>(119, 120), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(canvas.at<cv::Vec3b>(120, 0), cv::Vec3b(0, 0, 0));

    // Here the box starts 40 columns left of the frame and 30 rows above it, so frame pixel (0, 0)
    // must appear at row 30, column 40.
    const cv::Mat left = zoomToAquarium(frame, cv::Rect(-40, -30, 80, 60), kMainViewSize);
    ASSERT_EQ(left.size(), cv::Size(80, 60));
    EXPECT_EQ(left.at<cv::Vec3b>(29, 39), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(left.at<cv::Vec3b>(30, 40), frame.at<cv::Vec3b>(0, 0));
}

TEST(ZoomToAquarium, ABoxWithoutPositiveExtentShowsTheWholeFrame) {
    const cv::Mat frame = gradientFrame(64, 48);
    // Two negative sides give a positive product, -5 * -20 = 100, so a check of the area alone
    // would let the second box through.
    for (const cv::Rect box : {cv::Rect(10, 10, -5, 20), cv::Rect(10, 10, -5, -20), cv::Rect(10, 10, 0, 20),
                               cv::Rect(0, 0, 0, 0)}) {
        const cv::Mat shown = zoomToAquarium(frame, box, kMainViewSize);
        ASSERT_EQ(shown.size(), frame.size()) << box;
        EXPECT_EQ(cv::norm(shown, frame, cv::NORM_INF), 0.0) << box;
    }
}

TEST(FitToView, StretchesAnyImageToExactlyTheViewSize) {
    // One red and one blue pixel, in BGR order. Corners are compared because the columns between
    // may be blended.
    cv::Mat two(1, 2, CV_8UC3);
    two.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 255);
    two.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 0, 0);
    cv::Mat shown;
    ASSERT_EQ(fitToViewC3(two, kMainViewSize, shown), ViewFit::Shown);
    ASSERT_EQ(shown.size(), kMainViewSize);
    ASSERT_EQ(shown.type(), CV_8UC3);
    EXPECT_EQ(shown.at<cv::Vec3b>(479, 0), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(shown.at<cv::Vec3b>(0, 639), cv::Vec3b(255, 0, 0));
}

TEST(FitToView, GreyBecomesEqualBgrChannels) {
    cv::Mat grey(30, 40, CV_8UC1, cv::Scalar(77));
    grey.at<uchar>(0, 0) = 200;
    cv::Mat shown;
    ASSERT_EQ(fitToViewC1(grey, cv::Size(40, 30), shown), ViewFit::Shown);
    ASSERT_EQ(shown.type(), CV_8UC3);
    EXPECT_EQ(shown.at<cv::Vec3b>(0, 0), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(shown.at<cv::Vec3b>(29, 39), cv::Vec3b(77, 77, 77));
}

TEST(FitToView, NothingToShowIsReportedAndLeavesNoImage) {
    struct Case {
        const char* name;
        ViewFit (*fit)(const cv::Mat&, cv::Size, cv::Mat&);
        cv::Mat image;
        ViewFit status;
    };
    const Case cases[] = {
        {"empty colour", fitToViewC3, cv::Mat(), ViewFit::Damaged},
        {"zero-size colour", fitToViewC3, cv::Mat(0, 640, CV_8UC3), ViewFit::Damaged},
        {"empty grey", fitToViewC1, cv::Mat(), ViewFit::Damaged},
        {"grey to the colour view", fitToViewC3, cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)), ViewFit::WrongType},
        {"colour to the grey view", fitToViewC1, cv::Mat(4, 4, CV_8UC3), ViewFit::WrongType},
    };
    for (const Case& c : cases) {
        // Starting from a 2 x 2 image shows that a refused call empties the output instead of
        // leaving the earlier picture. A default cv::Mat has type CV_8UC1, so the first case also
        // requires emptiness to be judged before the type.
        cv::Mat shown(2, 2, CV_8UC3);
        EXPECT_EQ(c.fit(c.image, kMainViewSize, shown), c.status) << c.name;
        EXPECT_TRUE(shown.empty()) << c.name;
    }
}

}  // namespace
}  // namespace velkor
