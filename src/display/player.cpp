/*
 * Step arithmetic for the player: the caller passes the current position in and stores the
 * returned one, so nothing is remembered here.
 */
#include "display/player.h"

namespace velkor {

int timerIntervalFor(PlaybackSpeed speed) {
    switch (speed) {
    case PlaybackSpeed::Slow: return 250;
    case PlaybackSpeed::Fast: return 5;
    case PlaybackSpeed::Normal: break;
    }
    return 80;
}

PlayerStep stepForward(int current, int slider_max, double n) {
    const int step = static_cast<int>(n);
    if (static_cast<long long>(current) + step < static_cast<long long>(slider_max) + 1) {
        return {current + step, false};
    }
    // A step past the end is not shortened: at 98 with slider_max 99, a step of 2 stays at 98 and
    // stops.
    return {current, true};
}

PlayerStep stepBack(int current, double n) {
    const int step = static_cast<int>(n);
    if (static_cast<long long>(current) - step >= 0) return {current - step, false};
    return {0, false};
}

JumpStep nextErrorFrame(const std::vector<int>& jump_frame, int jump_i) {
    if (jump_frame.empty()) return {false, jump_i, 0};
    int i = jump_i + 1;
    // Wraps after the last entry, and also restarts when jump_i lies outside the list.
    if (i >= static_cast<int>(jump_frame.size()) || i < 0) i = 0;
    return {true, i, jump_frame[i]};
}

JumpStep previousErrorFrame(const std::vector<int>& jump_frame, int jump_i) {
    if (jump_frame.empty()) return {false, jump_i, 0};
    int i = jump_i - 1;
    if (i < 0 || i >= static_cast<int>(jump_frame.size())) i = static_cast<int>(jump_frame.size()) - 1;
    return {true, i, jump_frame[i]};
}

}  // namespace velkor
