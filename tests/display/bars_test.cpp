/*
 * Checks the timeline strips pixel by pixel, from the arithmetic that turns a frame index into a
 * span of columns to the colours painted there. barCell is tested first with plain numbers, and
 * the later tests rely on it, or on columns worked out the same way, to know where to look.
 * Suspicious frames, the current-frame marker and the bar of done frames are then painted and
 * sampled.
 */
#include <gtest/gtest.h>

#include "display/bars.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

struct CellCase {
    int frames;
    int f;
    int x0, x1;
};

// A cell starts at f * 623 / frames and ends at (f + 1) * 623 / frames, both rounded by cvRound,
// which takes exact halves to the even number. When a video has more frames than the strip has
// columns, frames share columns and a cell can have no width: frame 5 of 5000 runs from 0.623 to
// 0.748, so both ends are 1.
TEST(BarCell, MapsFramesToColumnsOfThe623PixelStrip) {
    const CellCase cases[] = {
        {100, 0, 0, 6},      {100, 10, 62, 69},  // cvRound(62.3), cvRound(68.53)
        {100, 99, 617, 623}, {5000, 0, 0, 0},        {5000, 4, 0, 1}, {5000, 5, 1, 1}, {5000, 12, 1, 2},
        {5000, 13, 2, 2},    {5000, 4999, 623, 623}, {14, 0, 0, 44},  // 44.5 rounds to even
        {154, 11, 44, 49},   // 44.5 exactly, also when the cell is not the first
        {98, 77, 490, 496},  // 489.5 exactly
        {1, 0, 0, 623},
    };
    for (const CellCase& c : cases) {
        const BarCell cell = barCell(c.f, kTrackbarWidth, c.frames);
        EXPECT_EQ(cell.x0, c.x0) << c.f << " of " << c.frames;
        EXPECT_EQ(cell.x1, c.x1) << c.f << " of " << c.frames;
    }
}

cv::Mat whiteBar() { return cv::Mat(kTrackbarHeight, kTrackbarWidth, CV_8UC3, kBarBackground); }

cv::Vec3b bgr(const cv::Scalar& s) {
    return cv::Vec3b(cv::saturate_cast<uchar>(s[0]), cv::saturate_cast<uchar>(s[1]),
                     cv::saturate_cast<uchar>(s[2]));
}

// Columns painted fully in colour over the whole height, in ascending order.
std::vector<int> solidColumns(const cv::Mat& bar, const cv::Scalar& colour) {
    std::vector<int> cols;
    for (int x = 0; x < bar.cols; ++x) {
        bool all = true;
        for (int y = 0; y < bar.rows; ++y) all = all && bar.at<cv::Vec3b>(y, x) == bgr(colour);
        if (all) cols.push_back(x);
    }
    return cols;
}

TEST(DrawTrackbarLine, AWideCellIsAFilledBlockAndANarrowOneAColumn) {
    cv::Mat bar = whiteBar();
    // Frame 10 of 100 has the cell 62 to 69. The end is exclusive, so columns 62 to 68 are
    // painted.
    drawTrackbarLine(bar, 10, 100, kSuspiciousColor);
    EXPECT_EQ(solidColumns(bar, kSuspiciousColor), (std::vector<int>{62, 63, 64, 65, 66, 67, 68}));
    EXPECT_EQ(bar.at<cv::Vec3b>(7, 60), bgr(kBarBackground));
    EXPECT_EQ(bar.at<cv::Vec3b>(7, 70), bgr(kBarBackground));

    bar = whiteBar();
    // Frame 7 of 5000 has a cell of no width at column 1, yet it must still show as one column.
    drawTrackbarLine(bar, 7, 5000, kSuspiciousColor);
    EXPECT_EQ(solidColumns(bar, kSuspiciousColor), std::vector<int>{1});
    EXPECT_EQ(cv::countNonZero(bar.reshape(1) != 255), kTrackbarHeight * 2);  // only G and B of column 1
}

TEST(DrawTrackbarLine, NoFramesPaintsNothing) {
    cv::Mat bar = whiteBar();
    drawTrackbarLine(bar, 0, 0, kSuspiciousColor);
    drawTrackbarLine(bar, 3, -1, kSuspiciousColor);
    EXPECT_EQ(cv::countNonZero(bar.reshape(1) != 255), 0);
}

TEST(PaintTrackInfo, RepaintsWhiteThenEverySuspiciousFrameRed) {
    cv::Mat bar = whiteBar();
    bar.setTo(cv::Scalar(0, 0, 0));  // an earlier ROI analysis
    // Frames 2 and 5 fall into columns 0 and 1, and listing frame 2 twice changes nothing.
    paintTrackInfo(bar, {2, 5, 2}, 5000);
    EXPECT_EQ(solidColumns(bar, kSuspiciousColor), (std::vector<int>{0, 1}));
    EXPECT_EQ(bar.at<cv::Vec3b>(0, 2), bgr(kBarBackground));
    EXPECT_EQ(bar.at<cv::Vec3b>(14, 622), bgr(kBarBackground));

    paintTrackInfo(bar, {}, 5000);
    EXPECT_EQ(cv::countNonZero(bar.reshape(1) != 255), 0);
}

TEST(CurrentFrameMarker, PaintsACopyAndLeavesTheTimelineUntouched) {
    cv::Mat bar = whiteBar();
    paintTrackInfo(bar, {10}, 100);
    const cv::Mat before = bar.clone();
    const cv::Mat marked = currentFrameMarker(bar, 20, 100);
    EXPECT_EQ(cv::norm(bar, before, cv::NORM_INF), 0.0);
    EXPECT_EQ(marked.at<cv::Vec3b>(7, 65), bgr(kSuspiciousColor));
    EXPECT_EQ(marked.at<cv::Vec3b>(7, 128), bgr(kCurrentFrameColor));  // frame 20: 125 … 130
    EXPECT_EQ(bar.at<cv::Vec3b>(7, 128), bgr(kBarBackground));
}

struct MarkedCase {
    const char* name;
    bool mouseon;
    // The span includes both ends. It is ignored while mouseon is false and empty when st is
    // greater than lst.
    int st, lst;
    std::vector<cv::Scalar> expected;  // colour of frames 1, 2, 3, 4 (1 is only a head mark)
};

TEST(DrawMarked, PaintsDoneFramesInTheirLook) {
    // Frame 1 has a head mark but no tail mark, so it does not count as done and keeps the
    // background colour even inside a span.
    const FrameSet heads{1, 2, 3, 4}, tails{2, 3, 4};
    const MarkedCase cases[] = {
        {"plain", false, 2, 3, {kBarBackground, kDoneColor, kDoneColor, kDoneColor}},
        {"span", true, 2, 3, {kBarBackground, kPreviewColor, kPreviewColor, kDoneColor}},
        {"span reaching past the marks",
         true,
         0,
         99,
         {kBarBackground, kPreviewColor, kPreviewColor, kPreviewColor}},
        {"empty span", true, 4, 2, {kBarBackground, kDoneColor, kDoneColor, kDoneColor}},
    };
    for (const MarkedCase& c : cases) {
        const cv::Mat bar = drawMarked(heads, tails, 100, c.mouseon, c.st, c.lst, kPreviewColor);
        ASSERT_EQ(bar.size(), cv::Size(kTrackbarWidth, kTrackbarHeight));
        for (int f = 1; f <= 4; ++f) {
            // Cells are about six columns wide here, so two past the start lies inside the cell
            // and clear of its neighbours.
            const int x = barCell(f, kTrackbarWidth, 100).x0 + 2;
            EXPECT_EQ(bar.at<cv::Vec3b>(7, x), bgr(c.expected[f - 1])) << c.name << " frame " << f;
        }
    }
}

TEST(DoneBarImage, TheLooksFollowTheSessionsTargetRange) {
    testing::ViewedSession s;
    s.video.num_frames = 100;
    s.arena().results.head_marked = s.arena().results.tail_marked = {3, 4, 5, 9};
    s.view.sttime = 4;
    s.view.lsttime = 9;
    auto colourOf = [](const cv::Mat& bar, int f) {
        return bar.at<cv::Vec3b>(7, barCell(f, kTrackbarWidth, 100).x0 + 2);
    };

    // The range 4 to 9 is already stored but has no effect until target_frame_set is true.
    EXPECT_EQ(colourOf(refreshedDoneBar(s.video, s.arena().results, s.view), 4), bgr(kDoneColor));
    s.view.target_frame_set = true;
    const cv::Mat target = refreshedDoneBar(s.video, s.arena().results, s.view);
    EXPECT_EQ(colourOf(target, 3), bgr(kDoneColor));
    EXPECT_EQ(colourOf(target, 4), bgr(kTargetColor));
    EXPECT_EQ(colourOf(target, 9), bgr(kTargetColor));
    // The preview span takes the place of the target range: frame 4 goes back to the done colour
    // although the target is still set.
    const cv::Mat preview = doneBarImage(s.video, s.arena().results, s.view, DoneBarLook::Preview, 3, 3);
    EXPECT_EQ(colourOf(preview, 3), bgr(kPreviewColor));
    EXPECT_EQ(colourOf(preview, 4), bgr(kDoneColor));
}

}  // namespace
}  // namespace velkor
