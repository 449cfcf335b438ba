#include "setup/view_mouse.h"

#include <mutex>

namespace velkor {

ViewMouseTarget routeViewPress(TrackingSession& s, cv::Point p) {
    s.mousedown = p;
    if (s.setting_reference_point) return ViewMouseTarget::ReferencePoint;
    if (s.setting_box_area) {
        s.drawing_box_area = true;
        return ViewMouseTarget::Box;
    }
    if (s.setting_roi) return ViewMouseTarget::Roi;
    if (markCorrectionOpen(s)) return ViewMouseTarget::MarkCorrection;
    return ViewMouseTarget::None;
}

bool routeViewMove(TrackingSession& s, cv::Point p) {
    s.mousenow = p;
    return s.setting_box_area || s.setting_roi;
}

ViewMouseTarget routeViewRelease(const TrackingSession& s) {
    if (s.setting_reference_point) return ViewMouseTarget::ReferencePoint;
    if (s.setting_box_area) return ViewMouseTarget::Box;
    if (s.setting_roi) return ViewMouseTarget::Roi;
    return ViewMouseTarget::None;
}

bool markCorrectionOpen(const TrackingSession& s) {
    if (!s.tracking_done || s.iframe_now < 0) return false;
    std::lock_guard<std::mutex> lock(s.results_mutex);
    return static_cast<std::size_t>(s.iframe_now) < s.heads.size();
}

}  // namespace velkor
