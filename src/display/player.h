#pragma once

#include <vector>

namespace velkor {

// Timer intervals of the player, in milliseconds. The start-up interval applies until a speed
// option is first selected, although "Normal" is shown selected from the start.
constexpr int kStartupTimerInterval = 50;
enum class PlaybackSpeed { Slow, Normal, Fast };
int timerIntervalFor(PlaybackSpeed speed);

// Where one step of the player leaves the current frame (iframe_now and the slider's value move
// together), and whether playback has to stop because the step would pass the last frame.
struct PlayerStep {
    int frame = 0;
    bool stop_playback = false;
};

// movePlayerPosForward(n): n is truncated to whole frames.
PlayerStep stepForward(int current, int slider_max, double n);

// movePlayerPosBack(n): never before frame 0.
PlayerStep stepBack(int current, double n);

// Error navigation over jump_frame: the new jump_i and the frame to show; nothing when the list
// is empty.
struct JumpStep {
    bool moved = false;
    int jump_i = 0;
    int frame = 0;
};
JumpStep nextErrorFrame(const std::vector<int>& jump_frame, int jump_i);
JumpStep previousErrorFrame(const std::vector<int>& jump_frame, int jump_i);

}  // namespace velkor
