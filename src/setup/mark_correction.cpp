/*
 * Turns a press on the main view into a new head or tail point for the current frame and reports
 * what the window has to redraw or step; it overwrites the results in place, so a caller that
 * wants to undo the edit must keep their earlier state.
 */
#include "setup/mark_correction.h"

#include <mutex>

#include "setup/view_mouse.h"

namespace velkor {

MarkCorrection correctMark(const VideoState& video, const AquariumState& aquarium, TrackResults& results,
                           const ViewState& view, cv::Point p, ViewButton button, const ViewLayout& layout,
                           bool cb_forclick) {
    MarkCorrection result;
    if (!markCorrectionOpen(video, results, view)) return result;

    // Handled before the point is mapped, since a middle press stores no point; the guard above
    // applies to it too.
    if (button == ViewButton::Middle) {
        result.step_forward = true;
        result.redraw_done_bar = true;
        result.done_bar = DoneBarLook::Plain;
        return result;
    }
    if (button != ViewButton::Left && button != ViewButton::Right) return result;

    const cv::Point point = mapViewToVideo(video, aquarium, p, layout);
    const bool head = button == ViewButton::Left;
    (head ? results.heads : results.tails)[video.iframe_now] = point;
    (head ? results.head_marked : results.tail_marked).insert(video.iframe_now);
    result.marked = true;
    result.point = point;
    result.redraw_done_bar = true;
    result.done_bar = view.target_frame_set ? DoneBarLook::Target : DoneBarLook::Plain;
    // A stored mark steps forward only with cb_forclick, while a middle press does so regardless.
    result.step_forward = cb_forclick;
    return result;
}

bool frameMarkedDone(const TrackResults& results, int frame) {
    return results.head_marked.count(frame) != 0 && results.tail_marked.count(frame) != 0;
}

}  // namespace velkor
