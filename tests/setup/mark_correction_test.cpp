/*
 * Checks how a mouse button in the view corrects the current frame of a tracked video. The click
 * is mapped from view to video pixels and stored as head or tail, the frame is added to the
 * matching marked set, and the returned MarkCorrection tells the caller whether to redraw the done
 * bar and step on. Head and tail marks together make a frame done. The tests start from
 * setUpTracked and then choose iframe_now, which selects the frame that is changed.
 */
#include <thread>

#include <gtest/gtest.h>

#include "display/player.h"
#include "setup/mark_correction.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

// The state right after a run over frames 0 … tracked-1 of a video of `frames` frames.
void setUpTracked(testing::ViewedSession& s, int width0, int height0, int frames, int tracked) {
    s.video.video_set = true;
    s.video.width0 = width0;
    s.video.height0 = height0;
    s.video.num_frames = frames;
    s.arena().aquarium.aquabox = {0, 0, width0, height0};
    // Frames past the tracked range also get entries, at (0, 0), but no marks. With 30 frames and
    // 10 tracked, frame 20 has both points yet is not done, so the sets, not the presence of a
    // point, tell whether a frame was reached.
    for (int i = 0; i < frames; ++i) {
        s.arena().results.heads[i] = i < tracked ? cv::Point(10 + i, 20) : cv::Point(0, 0);
        s.arena().results.tails[i] = i < tracked ? cv::Point(30 + i, 40) : cv::Point(0, 0);
        if (i < tracked) {
            s.arena().results.head_marked.insert(i);
            s.arena().results.tail_marked.insert(i);
        }
    }
    s.view.tracking_done = true;
}

TEST(MarkCorrection, LeftSetsTheHeadAndRightTheTailOfTheCurrentFrame) {
    testing::ViewedSession s;
    setUpTracked(s, 1280, 720, 30, 30);
    s.video.iframe_now = 17;
    s.arena().results.suspecious_frame = {17};

    MarkCorrection c = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {320, 240},
                                   ViewButton::Left, ViewLayout{}, false);
    EXPECT_TRUE(c.marked);
    // The view of 640 by 480 shows 1280 by 720, so 320 * 2 = 640 and 240 * 1.5 = 360.
    EXPECT_EQ(c.point, cv::Point(640, 360));
    EXPECT_EQ(s.arena().results.heads[17], cv::Point(640, 360));
    // The left button leaves the tail at its value from the setup, 30 + 17 = 47.
    EXPECT_EQ(s.arena().results.tails[17], cv::Point(47, 40));
    EXPECT_TRUE(c.redraw_done_bar);
    EXPECT_EQ(c.done_bar, DoneBarLook::Plain);
    EXPECT_FALSE(c.step_forward);

    // A second click replaces the point; the sets stay sets and the frame stays suspicious.
    c = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {2, 2}, ViewButton::Left,
                    ViewLayout{}, false);
    EXPECT_EQ(s.arena().results.heads[17], cv::Point(4, 3));
    c = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {1, 3}, ViewButton::Right,
                    ViewLayout{}, false);
    EXPECT_EQ(s.arena().results.tails[17], cv::Point(2, 4));
    // Marking a frame again must not add to the sets: after three clicks on frame 17 they still
    // hold 30 entries.
    EXPECT_EQ(s.arena().results.head_marked.size(), 30u);
    EXPECT_EQ(s.arena().results.tail_marked.size(), 30u);
    EXPECT_EQ(s.arena().results.suspecious_frame, std::vector<int>{17});
    EXPECT_EQ(s.arena().results.heads.size(), 30u);
}

TEST(MarkCorrection, ZoomedClickAtTheViewCentreHitsTheAquariumCentre) {
    testing::ViewedSession s;
    setUpTracked(s, 640, 480, 10, 10);
    // The 400 pixel square is drawn at scale 480 / 400 = 1.2 between side bars of 80 pixels, so
    // the view centre maps to (320 - 80) / 1.2 + 100 = 300 and 240 / 1.2 + 50 = 250.
    s.arena().aquarium.aquabox = {100, 50, 400, 400};
    s.video.iframe_now = 4;
    s.view.target_frame_set = true;
    const MarkCorrection c = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {320, 240},
                                         ViewButton::Left, ViewLayout{{640, 480}, true}, false);
    EXPECT_EQ(s.arena().results.heads[4], cv::Point(300, 250));
    EXPECT_EQ(c.done_bar, DoneBarLook::Target);

    // A click in the black bar is stored unclamped.
    correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {0, 0}, ViewButton::Right,
                ViewLayout{{640, 480}, true}, false);
    // Left of the picture the offset is negative: (0 - 80) / 1.2 + 100 = 33.3, which is stored as
    // 33 though the box begins at 100.
    EXPECT_EQ(s.arena().results.tails[4], cv::Point(33, 50));
}

TEST(MarkCorrection, AFrameTheRunNeverReachedBecomesDoneWithBothPoints) {
    testing::ViewedSession s;
    setUpTracked(s, 640, 480, 30, 10);  // cancelled after frame 9
    s.video.iframe_now = 20;
    ASSERT_FALSE(frameMarkedDone(s.arena().results, 20));

    correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {100, 200}, ViewButton::Left,
                ViewLayout{}, false);
    EXPECT_TRUE(s.arena().results.head_marked.count(20));
    // One point is not enough; the frame counts as done after the right click has added the tail
    // mark.
    EXPECT_FALSE(frameMarkedDone(s.arena().results, 20));

    correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {110, 210}, ViewButton::Right,
                ViewLayout{}, false);
    EXPECT_TRUE(frameMarkedDone(s.arena().results, 20));
    EXPECT_EQ(s.arena().results.heads[20], cv::Point(100, 200));
    EXPECT_EQ(s.arena().results.tails[20], cv::Point(110, 210));
    EXPECT_FALSE(frameMarkedDone(s.arena().results, 21));
}

TEST(MarkCorrection, ButtonsAndForwardStep) {
    const struct {
        const char* name;
        ViewButton button;
        bool cb_forclick;
        bool marked, redraw, step;
    } cases[] = {
        {"left", ViewButton::Left, false, true, true, false},
        {"left with forward", ViewButton::Left, true, true, true, true},
        {"right with forward", ViewButton::Right, true, true, true, true},
        {"middle", ViewButton::Middle, false, false, true, true},
        {"other", ViewButton::Other, true, false, false, false},
    };
    // The middle button steps forward even with cb_forclick off, while another button does nothing
    // even with it on. For left and right the flag alone decides the step.
    for (const auto& c : cases) {
        testing::ViewedSession s;
        setUpTracked(s, 640, 480, 10, 10);
        s.video.iframe_now = 3;
        s.view.target_frame_set = true;
        const auto heads = s.arena().results.heads;
        const auto tails = s.arena().results.tails;
        const MarkCorrection r = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {50, 60},
                                             c.button, ViewLayout{}, c.cb_forclick);
        EXPECT_EQ(r.marked, c.marked) << c.name;
        EXPECT_EQ(r.redraw_done_bar, c.redraw) << c.name;
        EXPECT_EQ(r.step_forward, c.step) << c.name;
        // Comparing both maps with their copies ties the returned flag to a real change. The click
        // at (50, 60) differs from frame 3's points (13, 20) and (33, 40), so a stored point
        // cannot go unnoticed.
        EXPECT_EQ(s.arena().results.heads != heads || s.arena().results.tails != tails, c.marked) << c.name;
        if (c.button == ViewButton::Middle) {
            // The middle button gives the plain look although target_frame_set is on, unlike a
            // left click in the same state.
            EXPECT_EQ(r.done_bar, DoneBarLook::Plain) << c.name;
        }
    }
}

TEST(MarkCorrection, MiddleClickOnTheLastFrameMarksNothingAndTheStepStops) {
    testing::ViewedSession s;
    setUpTracked(s, 640, 480, 10, 5);
    s.video.iframe_now = 9;
    const MarkCorrection c = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {50, 60},
                                         ViewButton::Middle, ViewLayout{}, false);
    EXPECT_FALSE(c.marked);
    ASSERT_TRUE(c.step_forward);
    EXPECT_FALSE(s.arena().results.head_marked.count(9));
    EXPECT_FALSE(s.arena().results.tail_marked.count(9));
    // correctMark asks for the step even on the last frame, so the limit is left to stepForward.
    // Given 9 as the last index, it stays on frame 9 and reports that playback must stop.
    const PlayerStep step = stepForward(s.video.iframe_now, s.video.num_frames - 1, 1.0);
    EXPECT_EQ(step.frame, 9);
    EXPECT_TRUE(step.stop_playback);
}

TEST(MarkCorrection, PressBeforeAnyRunDoesNothing) {
    testing::ViewedSession s;
    setUpTracked(s, 640, 480, 10, 0);
    // setUpTracked turns this flag on even for zero tracked frames, so it has to be cleared
    // afterwards. The clicks below pass cb_forclick as true, which shows that the missing run
    // blocks the step as well as the mark.
    s.view.tracking_done = false;
    s.video.iframe_now = 2;
    for (ViewButton b : {ViewButton::Left, ViewButton::Right, ViewButton::Middle}) {
        const MarkCorrection c = correctMark(s.video, s.arena().aquarium, s.arena().results, s.view, {50, 60},
                                             b, ViewLayout{}, true);
        EXPECT_FALSE(c.marked);
        EXPECT_FALSE(c.redraw_done_bar);
        EXPECT_FALSE(c.step_forward);
    }
    EXPECT_TRUE(s.arena().results.head_marked.empty());
    EXPECT_TRUE(s.arena().results.tail_marked.empty());
    EXPECT_EQ(s.arena().results.heads[2], cv::Point(0, 0));
}

}  // namespace
}  // namespace velkor
