/*
 * Turns pointer events on the done bar into a target frame range. The handlers work on a copy of
 * the state and return a DoneBarEvent, which applyDoneBarEvent then stores in the session. A right
 * drag sets sttime on press and lsttime on release, while hovering remembers the run of done
 * frames under the pointer for a left click to adopt.
 */
#include "display/target_range.h"

#include <algorithm>

namespace velkor {

namespace {

bool isDone(const FrameSet& head_marked, const FrameSet& tail_marked, int f) {
    return head_marked.count(f) && tail_marked.count(f);
}

DoneBarEvent withLook(DoneBarEvent e, DoneBarLook look, int st = 0, int lst = 0) {
    e.repaint = true;
    e.look = look;
    e.look_st = st;
    e.look_lst = lst;
    return e;
}

}  // namespace

// Filled by position, so the order here must match the fields of TargetRangeState.
TargetRangeState targetRangeOf(const ViewState& view) {
    return {view.sttime,       view.lsttime,        view.target_frame_set, view.sttime_temp,
            view.lsttime_temp, view.on_done_frames, view.sttime_mdown};
}

void storeTargetRange(ViewState& view, const TargetRangeState& state) {
    view.sttime = state.sttime;
    view.lsttime = state.lsttime;
    view.target_frame_set = state.target_frame_set;
    view.sttime_temp = state.sttime_temp;
    view.lsttime_temp = state.lsttime_temp;
    view.on_done_frames = state.on_done_frames;
    view.sttime_mdown = state.sttime_mdown;
}

int frameUnderPointer(int x, int slider_max, int strip_width) {
    // With slider_max 99 and a strip 500 wide, x 250 gives frame 50, but x 499 gives 99.8 and
    // rounds to 100, one past the last slider position.
    return cvRound(static_cast<double>(x) * (slider_max + 1.0) / strip_width);
}

DoneRun doneRunAt(const FrameSet& head_marked, const FrameSet& tail_marked, int f) {
    DoneRun run;
    if (!isDone(head_marked, tail_marked, f)) return run;
    run.found = true;
    run.last = f;
    while (isDone(head_marked, tail_marked, run.last + 1)) ++run.last;
    // Walks back from the end just found: with 3, 4, 5 and 8 done, f 4 gives last 5, then first 3.
    run.first = run.last;
    while (isDone(head_marked, tail_marked, run.first - 1)) --run.first;
    return run;
}

DoneBarEvent doneBarMouseDown(const TargetRangeState& state, BarButton button, int x, int slider_max) {
    DoneBarEvent e{state};
    if (button != BarButton::Right) return e;
    e.state.sttime = frameUnderPointer(x, slider_max);
    e.state.sttime_mdown = true;
    e.cursor = BarCursor::TextBeam;
    return e;
}

DoneBarEvent doneBarMouseMove(const TargetRangeState& state, const FrameSet& head_marked,
                              const FrameSet& tail_marked, int x, int slider_max) {
    DoneBarEvent e{state};
    const int f = frameUnderPointer(x, slider_max);
    // During a drag the end travels only in the preview span; lsttime waits for the release.
    if (state.sttime_mdown) return withLook(e, DoneBarLook::Preview, state.sttime, f);

    e.cursor = BarCursor::Arrow;
    const DoneRun run = doneRunAt(head_marked, tail_marked, f);
    if (!run.found) {
        e.state.on_done_frames = false;
        return withLook(e, DoneBarLook::Plain);
    }
    e.cursor = BarCursor::Hand;
    e.state.on_done_frames = true;
    e.state.sttime_temp = run.first;
    e.state.lsttime_temp = run.last;
    return withLook(e, DoneBarLook::Preview, run.first, run.last);
}

DoneBarEvent doneBarMouseUp(const TargetRangeState& state, int x, int slider_max, int num_frames) {
    DoneBarEvent e{state};
    if (!state.sttime_mdown) return e;
    // Rounding at the right edge can pass the last frame, hence the cap.
    e.state.lsttime = std::min(frameUnderPointer(x, slider_max), num_frames - 1);
    e.state.sttime_mdown = false;
    e.state.target_frame_set = true;
    e.cursor = BarCursor::Arrow;
    return e;
}

DoneBarEvent doneBarMouseClick(const TargetRangeState& state, BarButton button) {
    DoneBarEvent e{state};
    // Relies on an earlier move having stored the run in sttime_temp and lsttime_temp.
    if (button != BarButton::Left || !state.on_done_frames) return e;
    e.state.sttime = state.sttime_temp;
    e.state.lsttime = state.lsttime_temp;
    e.state.target_frame_set = true;
    e.log_target = true;
    return withLook(e, DoneBarLook::Target);
}

DoneBarEvent doneBarMouseLeave(const TargetRangeState& state) {
    DoneBarEvent e{state};
    // sttime_mdown is kept, so a drag goes on if the pointer comes back.
    e.state.on_done_frames = false;
    if (!state.target_frame_set) return withLook(e, DoneBarLook::Plain);
    e.state.sttime_temp = e.state.lsttime_temp = 0;
    return withLook(e, DoneBarLook::Target);
}

cv::Mat applyDoneBarEvent(const VideoState& video, const TrackResults& results, ViewState& view,
                          const DoneBarEvent& e) {
    // Stored before painting, because doneBarImage is handed view and has to see the new range.
    storeTargetRange(view, e.state);
    if (!e.repaint) return {};
    return doneBarImage(video, results, view, e.look, e.look_st, e.look_lst);
}

std::string targetFramesLogText(int sttime, int lsttime, bool english) {
    const std::string head = english ? "・Target frames are: " : "・解析の対象領域: ";
    return head + std::to_string(sttime) + "～" + std::to_string(lsttime);
}

}  // namespace velkor
