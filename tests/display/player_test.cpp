/*
 * Tests the player's arithmetic without a window: stepping through frames, jumping between error
 * frames, and timer intervals. Each step takes the current position and returns the new one with a
 * flag, and the caller stores it for the next step.
 */
#include <gtest/gtest.h>

#include "display/player.h"

namespace velkor {
namespace {

// The step n is cut to a whole number, so 10 and 1.9 give 11. Stop is raised only when a step
// would pass slider_max: going from 98 to 99 plays on, another step from 99 stays there and stops.
// Stepping back is held at 0 and does not stop playback.
TEST(PlayerStep, ForwardStopsOnTheLastFrameAndBackStopsAtZero) {
    struct Case {
        const char* name;
        bool forward;
        int current, slider_max;
        double n;
        int frame;
        bool stop;
    } cases[] = {
        {"forward", true, 97, 99, 1.0, 98, false},
        {"onto the last frame", true, 98, 99, 1.0, 99, false},
        {"past the last frame", true, 99, 99, 1.0, 99, true},
        {"a fraction of a frame is dropped", true, 10, 99, 1.9, 11, false},
        {"single-frame video", true, 0, 0, 1.0, 0, true},
        {"back", false, 5, 99, 1.0, 4, false},
        {"back from zero", false, 0, 99, 1.0, 0, false},
        {"back more than there is", false, 1, 99, 2.7, 0, false},
    };
    for (const auto& c : cases) {
        const PlayerStep step =
            c.forward ? stepForward(c.current, c.slider_max, c.n) : stepBack(c.current, c.n);
        EXPECT_EQ(step.frame, c.frame) << c.name;
        EXPECT_EQ(step.stop_playback, c.stop) << c.name;
    }
}

TEST(PlayerStep, PlayingFrom97On100FramesShows98And99ThenStops) {
    int frame = 97;
    std::vector<int> shown;
    for (;;) {
        const PlayerStep step = stepForward(frame, 99, 1.0);
        frame = step.frame;
        // The stopping step returns 99 once more, so it must be left out before the push or 99
        // would be listed twice.
        if (step.stop_playback) break;
        shown.push_back(frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{98, 99}));
    EXPECT_EQ(frame, 99);
}

TEST(ErrorNavigation, WrapsAroundAndIgnoresAnEmptyList) {
    // The index wraps at both ends: next from 2 gives 0, previous from 0 gives 2. An empty list
    // has no index to wrap to, which moved reports.
    const std::vector<int> jumps{12, 40, 77};
    struct Case {
        bool next;
        int jump_i;
        int new_i, frame;
    } cases[] = {{true, 0, 1, 40}, {true, 2, 0, 12}, {false, 1, 0, 12}, {false, 0, 2, 77}};
    for (const auto& c : cases) {
        const JumpStep step = c.next ? nextErrorFrame(jumps, c.jump_i) : previousErrorFrame(jumps, c.jump_i);
        EXPECT_TRUE(step.moved);
        EXPECT_EQ(step.jump_i, c.new_i) << c.jump_i;
        EXPECT_EQ(step.frame, c.frame) << c.jump_i;
    }
    EXPECT_FALSE(nextErrorFrame({}, 0).moved);
    EXPECT_FALSE(previousErrorFrame({}, 0).moved);
}

TEST(PlayerTimer, SpeedsAndTheStartUpInterval) {
    EXPECT_EQ(kStartupTimerInterval, 50);
    EXPECT_EQ(timerIntervalFor(PlaybackSpeed::Slow), 250);
    EXPECT_EQ(timerIntervalFor(PlaybackSpeed::Normal), 80);
    EXPECT_EQ(timerIntervalFor(PlaybackSpeed::Fast), 5);
}

}  // namespace
}  // namespace velkor
