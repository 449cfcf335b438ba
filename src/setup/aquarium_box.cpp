#include "setup/aquarium_box.h"

#include <algorithm>

#include "setup/millimetre_scale.h"
#include "setup/whole_number.h"

namespace velkor {

RealSizeCommit commitBoxRealSize(TrackingSession& s, BoxAxis axis, const std::string& text) {
    const std::optional<int> value = parseWholeNumber(text);
    if (!value) return {kRealSizeNotWholeNumber, 0};
    if (*value <= 0) return {kRealSizeNotPositive, 0};

    const bool width = axis == BoxAxis::Width;
    (width ? s.boxarea_realsize.x : s.boxarea_realsize.y) = *value;
    updateRoiMillimetres(s, width, !width);
    return {kSetupOk, *value};
}

cv::Rect normaliseDraggedBox(cv::Point press, cv::Point now, int width0, int height0) {
    const int x0 = std::min(press.x, now.x), x1 = std::max(press.x, now.x);
    const int y0 = std::min(press.y, now.y), y1 = std::max(press.y, now.y);
    const cv::Rect dragged(x0, y0, x1 - x0, y1 - y0);
    const cv::Rect clipped = dragged & cv::Rect(0, 0, std::max(width0, 0), std::max(height0, 0));
    return clipped.empty() ? cv::Rect() : clipped;
}

BoxRelease releaseBox(TrackingSession& s, const ViewLayout& layout) {
    s.setting_box_area = false;
    s.drawing_box_area = false;

    const cv::Point press = mapViewToVideo(s, s.mousedown, layout);
    const cv::Point now = mapViewToVideo(s, s.mousenow, layout);
    const cv::Rect box = normaliseDraggedBox(press, now, s.width0, s.height0);
    if (box.empty()) return {kBoxEmpty, s.aquabox};

    s.aquabox = box;
    s.box_area_set = true;
    updateRoiMillimetres(s, true, true);
    return {kSetupOk, box};
}

cv::Point releaseReferencePoint(TrackingSession& s, const ViewLayout& layout) {
    s.setting_reference_point = false;
    s.refpoint = mapViewToVideo(s, s.mousedown, layout);
    s.reference_point_set = true;
    return s.refpoint;
}

}  // namespace velkor
