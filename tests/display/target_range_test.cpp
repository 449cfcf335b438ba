/*
 * Follows the pointer over the strip of done frames: position to frame, frame to the run of done
 * frames around it, and run or drag to the chosen target range. A mouse handler takes the current
 * range and the pointer and returns a DoneBarEvent; the tests look at the view after
 * applyDoneBarEvent() has been given that event. Hovering fills the temporary pair sttime_temp and
 * lsttime_temp, and a left click turns it into the target. A right drag sets sttime on press and
 * lsttime on release.
 */
#include <gtest/gtest.h>

#include "display/target_range.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

// A strip x under which a 100-frame video (slider maximum 99) has frame f.
int xOf(int f) { return barCell(f, kTrackbarWidth, 100).x0; }

// The result is rounded to the nearest frame and not held to the video: x = 700 gives 112 and x =
// -30 gives -5. With a slider maximum of 0 the change from 0 to 1 between x = 311 and 312 marks
// the middle of the strip. Callers that need a valid frame have to clamp it themselves.
TEST(FrameUnderPointer, RoundsTheStripPositionToAFrame) {
    struct Case {
        int x, slider_max, frame;
    } cases[] = {
        {0, 99, 0},     {62, 99, 10},  {622, 99, 100},  // one past the last frame
        {700, 99, 112}, {-30, 99, -5}, {311, 0, 0},    {312, 0, 1}, {622, 4999, 4992},
    };
    for (const Case& c : cases) EXPECT_EQ(frameUnderPointer(c.x, c.slider_max), c.frame) << c.x;
}

struct RunCase {
    FrameSet done;
    int f;
    bool found;
    int first, last;
};

TEST(DoneRunAt, FindsTheLongestRunOfDoneFramesHoldingTheFrame) {
    const RunCase cases[] = {
        {{3, 4, 5, 9, 10}, 4, true, 3, 5},
        {{3, 4, 5, 9, 10}, 3, true, 3, 5},
        {{3, 4, 5, 9, 10}, 10, true, 9, 10},
        {{3, 4, 5, 9, 10}, 7, false, 0, 0},
        {{0, 5, 6, 7}, 6, true, 5, 7},
        {{0, 5, 6, 7}, 0, true, 0, 0},
        {{}, 0, false, 0, 0},
    };
    for (const RunCase& c : cases) {
        // The same set serves as head and tail marks, so a listed frame is fully done. First and
        // last are compared only when a run was found.
        const DoneRun run = doneRunAt(c.done, c.done, c.f);
        EXPECT_EQ(run.found, c.found) << c.f;
        if (c.found) {
            EXPECT_EQ(run.first, c.first) << c.f;
            EXPECT_EQ(run.last, c.last) << c.f;
        }
    }
}

TEST(DoneRunAt, AFrameWithOnlyOneMarkBreaksTheRun) {
    // Frame 4 has a head but no tail. The run around 3 therefore ends at 3, although the heads
    // alone would carry it on to 6.
    const FrameSet heads{2, 3, 4, 5, 6}, tails{2, 3, 5, 6};
    const DoneRun run = doneRunAt(heads, tails, 3);
    EXPECT_EQ(run.first, 2);
    EXPECT_EQ(run.last, 3);
    EXPECT_FALSE(doneRunAt(heads, tails, 4).found);
}

class DoneBarPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_.video.num_frames = 100;
        s_.arena().results.head_marked = s_.arena().results.tail_marked = {3, 4, 5, 9, 10};
    }
    // Applies the event to the session and keeps the returned strip image for colourOf(). Each
    // call replaces that image, so colours must be read before the next event.
    DoneBarEvent apply(const DoneBarEvent& e) {
        last_image_ = applyDoneBarEvent(s_.video, s_.arena().results, s_.view, e);
        return e;
    }
    DoneBarEvent move(int f) {
        return apply(doneBarMouseMove(targetRangeOf(s_.view), s_.arena().results.head_marked,
                                      s_.arena().results.tail_marked, xOf(f), 99));
    }
    DoneBarEvent press(BarButton b, int x) {
        return apply(doneBarMouseDown(targetRangeOf(s_.view), b, x, 99));
    }
    DoneBarEvent release(int x) {
        return apply(doneBarMouseUp(targetRangeOf(s_.view), x, 99, s_.video.num_frames));
    }
    DoneBarEvent click(BarButton b) { return apply(doneBarMouseClick(targetRangeOf(s_.view), b)); }
    DoneBarEvent leave() { return apply(doneBarMouseLeave(targetRangeOf(s_.view))); }
    // Samples two pixels in from the left edge of the frame's cell, clear of the boundary with its
    // neighbour.
    cv::Vec3b colourOf(int f) const {
        return last_image_.at<cv::Vec3b>(7, barCell(f, kTrackbarWidth, 100).x0 + 2);
    }
    // Colour constants are cv::Scalar doubles; they are converted to bytes to compare with image
    // pixels.
    static cv::Vec3b bgr(const cv::Scalar& c) {
        return cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                         cv::saturate_cast<uchar>(c[2]));
    }

    testing::ViewedSession s_;
    cv::Mat last_image_;
};

TEST_F(DoneBarPointerTest, HoverPreviewsTheRunAndALeftClickChoosesIt) {
    DoneBarEvent e = move(4);
    EXPECT_EQ(e.cursor, BarCursor::Hand);
    EXPECT_TRUE(s_.view.on_done_frames);
    EXPECT_EQ(s_.view.sttime_temp, 3);
    EXPECT_EQ(s_.view.lsttime_temp, 5);
    EXPECT_EQ(colourOf(3), bgr(kPreviewColor));
    EXPECT_EQ(colourOf(5), bgr(kPreviewColor));
    EXPECT_EQ(colourOf(9), bgr(kDoneColor));

    // The click carries no position: it takes the run that the preceding move left in the
    // temporary pair, here 3 to 5.
    e = click(BarButton::Left);
    EXPECT_TRUE(e.log_target);
    EXPECT_TRUE(s_.view.target_frame_set);
    EXPECT_EQ(s_.view.sttime, 3);
    EXPECT_EQ(s_.view.lsttime, 5);
    EXPECT_EQ(colourOf(4), bgr(kTargetColor));
    EXPECT_EQ(colourOf(10), bgr(kDoneColor));
    EXPECT_EQ(targetFramesLogText(s_.view.sttime, s_.view.lsttime, false), "・解析の対象領域: 3～5");
    EXPECT_EQ(targetFramesLogText(s_.view.sttime, s_.view.lsttime, true), "・Target frames are: 3～5");

    e = move(7);
    EXPECT_EQ(e.cursor, BarCursor::Arrow);
    EXPECT_FALSE(s_.view.on_done_frames);
    EXPECT_EQ(colourOf(4), bgr(kDoneColor)) << "the target range hides off the done frames";

    e = leave();
    EXPECT_EQ(colourOf(4), bgr(kTargetColor)) << "and comes back on leaving the strip";
    EXPECT_EQ(s_.view.sttime_temp, 0);
    EXPECT_EQ(s_.view.lsttime_temp, 0);
}

TEST_F(DoneBarPointerTest, ClicksThatChooseNothing) {
    // Frame 7 is not done, so a left click there has no run to take. Frame 9 is in a run, but a
    // right click does not choose it.
    move(7);
    EXPECT_FALSE(click(BarButton::Left).log_target);
    move(9);
    EXPECT_FALSE(click(BarButton::Right).log_target);
    EXPECT_FALSE(s_.view.target_frame_set);
    const DoneBarEvent e = leave();
    EXPECT_EQ(e.look, DoneBarLook::Plain);
    EXPECT_FALSE(s_.view.on_done_frames);
}

TEST_F(DoneBarPointerTest, RightDragSetsAnyRangeAndPreviewsIt) {
    EXPECT_EQ(press(BarButton::Right, xOf(2)).cursor, BarCursor::TextBeam);
    EXPECT_TRUE(s_.view.sttime_mdown);
    EXPECT_EQ(s_.view.sttime, 2);

    // The drag preview runs from the pressed frame 2 to frame 9 whether or not the frames between
    // are done; frame 10 lies beyond it and keeps the done colour.
    const DoneBarEvent e = move(9);
    EXPECT_EQ(e.look, DoneBarLook::Preview);
    EXPECT_EQ(colourOf(5), bgr(kPreviewColor));
    EXPECT_EQ(colourOf(9), bgr(kPreviewColor));
    EXPECT_EQ(colourOf(10), bgr(kDoneColor));
    EXPECT_FALSE(s_.view.on_done_frames) << "no run detection during a drag";

    const DoneBarEvent up = release(xOf(9));
    EXPECT_EQ(up.cursor, BarCursor::Arrow);
    EXPECT_FALSE(up.repaint) << "the drag's preview stays until the next pointer event";
    EXPECT_FALSE(up.log_target);
    EXPECT_FALSE(s_.view.sttime_mdown);
    EXPECT_TRUE(s_.view.target_frame_set);
    EXPECT_EQ(s_.view.sttime, 2);
    EXPECT_EQ(s_.view.lsttime, 9);
}

TEST_F(DoneBarPointerTest, DragEnds) {
    struct Case {
        const char* name;
        int press_x, release_x;
        int sttime, lsttime;
    } cases[] = {
        {"backwards gives an empty range", xOf(20), xOf(10), 20, 10},
        {"press and release in place", xOf(30), xOf(30), 30, 30},
        {"released past the right end", xOf(50), 900, 50, 99},
        {"pressed in the last column", 622, 622, 100, 99},
    };
    // Release is held to the last frame, so x = 900 gives 99, but the press is not: x = 622 gives
    // 100, and the range 100 to 99 is empty. A backwards drag is likewise kept as 20 to 10,
    // without swapping its ends.
    for (const Case& c : cases) {
        SetUp();
        // SetUp() restores only the frame count and the marks, so the flag left by the previous
        // case is cleared by hand.
        s_.view.target_frame_set = false;
        press(BarButton::Right, c.press_x);
        release(c.release_x);
        EXPECT_EQ(s_.view.sttime, c.sttime) << c.name;
        EXPECT_EQ(s_.view.lsttime, c.lsttime) << c.name;
        EXPECT_TRUE(s_.view.target_frame_set) << c.name;
    }
}

TEST_F(DoneBarPointerTest, OnlyARightPressStartsADragAndOnlyADragEndsOne) {
    press(BarButton::Left, xOf(20));
    EXPECT_FALSE(s_.view.sttime_mdown);
    EXPECT_EQ(s_.view.sttime, 0);
    // Without a right press before it, this release must leave both the flag and lsttime alone.
    release(xOf(30));
    EXPECT_FALSE(s_.view.target_frame_set);
    EXPECT_EQ(s_.view.lsttime, 0);
}

TEST(DoneBarPointer, BeforeAnyVideoADragStillSetsARange) {
    testing::ViewedSession s;  // slider maximum 0 before a load
    applyDoneBarEvent(s.video, s.arena().results, s.view,
                      doneBarMouseDown(targetRangeOf(s.view), BarButton::Right, 0, 0));
    const DoneBarEvent move = doneBarMouseMove(targetRangeOf(s.view), s.arena().results.head_marked,
                                               s.arena().results.tail_marked, 400, 0);
    const cv::Mat bar = applyDoneBarEvent(s.video, s.arena().results, s.view, move);
    // The comparison marks channels that are not 255, so a count of zero means a completely white
    // strip.
    EXPECT_EQ(cv::countNonZero(bar.reshape(1) != 255), 0);
    applyDoneBarEvent(s.video, s.arena().results, s.view, doneBarMouseUp(targetRangeOf(s.view), 400, 0, 0));
    EXPECT_TRUE(s.view.target_frame_set);
    EXPECT_EQ(s.view.sttime, 0);
    // With no frames the release is held to 0 - 1 = -1, which makes the range 0 to -1 empty.
    EXPECT_EQ(s.view.lsttime, -1);
}

}  // namespace
}  // namespace velkor
