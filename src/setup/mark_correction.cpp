#include "setup/mark_correction.h"

#include <mutex>

#include "setup/view_mouse.h"

namespace velkor {

MarkCorrection correctMark(TrackingSession& s, cv::Point p, ViewButton button,
                           const ViewLayout& layout, bool cb_forclick) {
    MarkCorrection result;
    if (!markCorrectionOpen(s)) return result;

    if (button == ViewButton::Middle) {
        result.step_forward = true;
        result.redraw_done_bar = true;
        result.done_bar = DoneBarLook::Plain;
        return result;
    }
    if (button != ViewButton::Left && button != ViewButton::Right) return result;

    const cv::Point point = mapViewToVideo(s, p, layout);
    {
        std::lock_guard<std::mutex> lock(s.results_mutex);
        const bool head = button == ViewButton::Left;
        (head ? s.heads : s.tails)[s.iframe_now] = point;
        (head ? s.head_marked : s.tail_marked).insert(s.iframe_now);
    }
    result.marked = true;
    result.point = point;
    result.redraw_done_bar = true;
    result.done_bar = s.target_frame_set ? DoneBarLook::Target : DoneBarLook::Plain;
    result.step_forward = cb_forclick;
    return result;
}

bool frameMarkedDone(const TrackingSession& s, int frame) {
    std::lock_guard<std::mutex> lock(s.results_mutex);
    return s.head_marked.count(frame) != 0 && s.tail_marked.count(frame) != 0;
}

}  // namespace velkor
