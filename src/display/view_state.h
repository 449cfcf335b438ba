#pragma once

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// Size of the timeline view under the player's slider; trackbarImg has exactly this size.
constexpr int kTrackbarWidth = 623;
constexpr int kTrackbarHeight = 15;

// What the window shows and which mode it is in: mouse drag, timeline bar, target range, the
// error navigation's position and whether a tracking run is going on.
struct ViewState {
    ViewState();

    // A newly loaded video starts with a fresh timeline and modes; the mouse positions stay.
    void resetForVideo();
    // The target range as the outputs take it.
    TargetFrames targetFrames() const { return {target_frame_set, sttime, lsttime}; }

    cv::Point mousedown{0, 0}, mousenow{0, 0};
    cv::Mat trackbarImg;
    int sttime = 0, lsttime = 0;
    bool target_frame_set = false;
    int sttime_temp = 0, lsttime_temp = 0;
    bool on_done_frames = false;
    bool sttime_mdown = false;
    int jump_i = 0;
    bool tracking_now = false;
    bool tracking_done = false;
    bool tracking_cancelled = false;
};

}  // namespace velkor
