#pragma once

#include <string>

#include "display/bars.h"
#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

// The session fields the done bar's pointer handlers read and write.
struct TargetRangeState {
    int sttime = 0, lsttime = 0;
    bool target_frame_set = false;
    int sttime_temp = 0, lsttime_temp = 0;
    bool on_done_frames = false;
    bool sttime_mdown = false;
};

TargetRangeState targetRangeOf(const ViewState& view);
void storeTargetRange(ViewState& view, const TargetRangeState& state);

enum class BarCursor { Unchanged, Arrow, Hand, TextBeam };
enum class BarButton { None, Left, Right, Middle };

// What one pointer event on the done bar does: the new state, the cursor, which look to paint
// (none when the bar is left as it is), and whether to log the chosen target range.
struct DoneBarEvent {
    TargetRangeState state;
    BarCursor cursor = BarCursor::Unchanged;
    bool repaint = false;
    DoneBarLook look = DoneBarLook::Plain;
    int look_st = 0, look_lst = 0;  // the span of the preview look
    bool log_target = false;
};

// The frame under the pointer at strip x: cvRound(x · (slider_max + 1) / strip_width).
int frameUnderPointer(int x, int slider_max, int strip_width = kTrackbarWidth);

// The longest run of consecutive done frames (in both marked sets) that holds f.
struct DoneRun {
    bool found = false;  // f is a done frame
    int first = 0, last = 0;
};
DoneRun doneRunAt(const FrameSet& head_marked, const FrameSet& tail_marked, int f);

// pictureBoxDone_MouseDown: a right press starts a drag at the frame under the pointer.
DoneBarEvent doneBarMouseDown(const TargetRangeState& state, BarButton button, int x, int slider_max);

// pictureBoxDone_MouseMove: previews the dragged span, or else the run of done frames under
// the pointer.
DoneBarEvent doneBarMouseMove(const TargetRangeState& state, const FrameSet& head_marked,
                              const FrameSet& tail_marked, int x, int slider_max);

// pictureBoxDone_MouseUp: ends a drag; the range ends at the frame under the pointer, at most
// the last frame.
DoneBarEvent doneBarMouseUp(const TargetRangeState& state, int x, int slider_max, int num_frames);

// pictureBoxDone_MouseClick: a left click on a run of done frames chooses that run.
DoneBarEvent doneBarMouseClick(const TargetRangeState& state, BarButton button);

// pictureBoxDone_MouseLeave: back to the target or the plain look.
DoneBarEvent doneBarMouseLeave(const TargetRangeState& state);

// Stores the event's state into the session and returns the done bar to show, or an empty
// image when the bar stays as it is.
cv::Mat applyDoneBarEvent(const VideoState& video, const TrackResults& results, ViewState& view,
                          const DoneBarEvent& e);

// The log line of a chosen range, e.g. "・解析の対象領域: 3～5".
std::string targetFramesLogText(int sttime, int lsttime, bool english);

}  // namespace velkor
