#pragma once

#include <opencv2/core.hpp>

#include "display/bars.h"
#include "display/view_mapping.h"
#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

enum class ViewButton { Left, Right, Middle, Other };

struct MarkCorrection {
    bool marked = false;  // heads or tails of the current frame changed: recompose the view
    cv::Point point;      // the stored point when marked
    bool redraw_done_bar = false;
    DoneBarLook done_bar = DoneBarLook::Plain;  // the look to redraw it in
    bool step_forward = false;  // the window steps one frame forward (movePlayerPosForward(1.0))
};

// A press at view point p in normal mode. Left sets the head and right the tail of iframe_now to
// the unclamped view-to-video point and marks the frame, so a frame no run reached becomes done
// once both are set; middle only steps forward. Before any run, or with no entry for the current
// frame, nothing happens.
MarkCorrection correctMark(const VideoState& video, const AquariumState& aquarium, TrackResults& results,
                           const ViewState& view, cv::Point p, ViewButton button, const ViewLayout& layout,
                           bool cb_forclick);

// A frame is done when it is in both head_marked and tail_marked.
bool frameMarkedDone(const TrackResults& results, int frame);

}  // namespace velkor
