#include "setup/roi_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "setup/millimetre_scale.h"
#include "setup/whole_number.h"

namespace velkor {

namespace {

constexpr int kPresetRoiColors = 5;

int truncateToInt(double v) {
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (t <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// The ROI editor's own inverse of the zoomed layout, kept in this order of operations so that
// ties and truncation fall exactly as the stored millimetres expect.
cv::Point2d zoomedVideoPoint(cv::Point p, const ViewLayout& layout, const cv::Rect& a) {
    const double W = layout.size.width, H = layout.size.height;
    const double x = p.x, y = p.y;
    if (zoomBarsLeftRight(a, layout.size)) {
        const double d = H * a.width / a.height;
        const double o = W * 0.5 - d * 0.5;
        return {((x - o) * a.height) / H + a.x, (a.height * y) / H + a.y};
    }
    const double d = W * a.height / a.width;
    const double o = H * 0.5 - d * 0.5;
    return {(a.width * x) / W + a.x, ((y - o) * a.width) / W + a.y};
}

// The millimetre point of a point of the normal view (x', y').
cv::Point mmOfNormalViewPoint(double xn, double yn, const TrackingSession& s, const ViewLayout& layout) {
    const double W = layout.size.width, H = layout.size.height;
    const cv::Rect& a = s.aquabox;
    const cv::Point r = s.boxarea_realsize;
    const int x_mm = cvRound(((r.x * xn / W) * s.width0) / a.width - (static_cast<double>(r.x) * a.x) / a.width);
    const int y_mm = cvRound(((r.y * yn / H) * s.height0) / a.height - (static_cast<double>(r.y) * a.y) / a.height);
    return {x_mm, y_mm};
}

cv::Point pressMillimetres(cv::Point p, const TrackingSession& s, const ViewLayout& layout) {
    if (!layout.zoomed) return mmOfNormalViewPoint(p.x, p.y, s, layout);
    const cv::Point2d v = zoomedVideoPoint(p, layout, s.aquabox);
    const double W = layout.size.width, H = layout.size.height;
    return mmOfNormalViewPoint((W * v.x) / s.width0, (H * v.y) / s.height0, s, layout);
}

cv::Point releaseMillimetres(cv::Point p, const TrackingSession& s, const ViewLayout& layout) {
    if (!layout.zoomed) return mmOfNormalViewPoint(p.x, p.y, s, layout);
    const cv::Point2d v = zoomedVideoPoint(p, layout, s.aquabox);
    const std::int64_t xv = truncateToInt(v.x), yv = truncateToInt(v.y);
    const std::int64_t xn = layout.size.width * xv / s.width0;
    const std::int64_t yn = layout.size.height * yv / s.height0;
    return mmOfNormalViewPoint(static_cast<double>(xn), static_cast<double>(yn), s, layout);
}

int& fieldOf(cv::Rect& r, RoiField f) {
    switch (f) {
        case RoiField::X: return r.x;
        case RoiField::Y: return r.y;
        case RoiField::Width: return r.width;
        case RoiField::Height: return r.height;
    }
    return r.x;
}

bool& typedFlagOf(TrackingSession& s, RoiField f) {
    switch (f) {
        case RoiField::X: return s.roi_x_set;
        case RoiField::Y: return s.roi_y_set;
        case RoiField::Width: return s.roi_width_set;
        case RoiField::Height: return s.roi_height_set;
    }
    return s.roi_x_set;
}

int pixelsOf(int mm, RoiField f, const TrackingSession& s) {
    switch (f) {
        case RoiField::X: return mmToPixelX(mm, s.aquabox, s.boxarea_realsize);
        case RoiField::Y: return mmToPixelY(mm, s.aquabox, s.boxarea_realsize);
        case RoiField::Width: return mmToPixelWidth(mm, s.aquabox, s.boxarea_realsize);
        case RoiField::Height: return mmToPixelHeight(mm, s.aquabox, s.boxarea_realsize);
    }
    return 0;
}

void clearTypedFlags(TrackingSession& s) {
    s.roi_x_set = s.roi_y_set = s.roi_width_set = s.roi_height_set = false;
}

}  // namespace

RoiAdded addRoi(TrackingSession& s) {
    if (!s.video_set) return {kRoiNoVideo, static_cast<int>(s.ROIs.size())};
    s.setting_roi = true;
    s.ROIs.emplace_back(0, 0, 0, 0);
    s.ROI_realsize.emplace_back(0, 0, 0, 0);
    s.ROI_targetline.push_back(1);
    s.ROI_targetangle.push_back(30.0);
    s.ROI_whenhot.emplace_back();
    const int count = static_cast<int>(s.ROIs.size());
    if (count > kPresetRoiColors) s.ROI_color.push_back(kExtraRoiColor);
    return {kSetupOk, count};
}

int pressRoi(TrackingSession& s, const ViewLayout& layout) {
    if (s.ROI_realsize.empty()) return kRoiNone;
    s.drawing_roi = true;
    const cv::Point mm = pressMillimetres(s.mousedown, s, layout);
    s.ROI_realsize.back().x = mm.x;
    s.ROI_realsize.back().y = mm.y;
    return kSetupOk;
}

RoiRelease releaseRoi(TrackingSession& s, cv::Point p, const ViewLayout& layout) {
    s.drawing_roi = false;
    s.mousenow = p;
    if (s.ROI_realsize.empty() || s.ROIs.size() != s.ROI_realsize.size()) return {kRoiNone, -1};
    const int n = static_cast<int>(s.ROI_realsize.size()) - 1;

    cv::Rect mm = s.ROI_realsize[n];
    const cv::Point end = releaseMillimetres(p, s, layout);
    mm.width = end.x - mm.x;
    mm.height = end.y - mm.y;
    const cv::Rect px = mmRectToPixel(mm, s.aquabox, s.boxarea_realsize);
    if (mm.width == 0 || mm.height == 0 || px.width == 0 || px.height == 0) {
        s.ROIs[n].x = px.x;
        s.ROIs[n].y = px.y;
        return {kRoiEmpty, n};
    }

    s.setting_roi = false;
    s.roi_set = true;
    s.ROI_realsize[n] = mm;
    s.ROIs[n] = px;
    clearTypedFlags(s);
    return {kSetupOk, n};
}

RoiTyped typeRoiValue(TrackingSession& s, RoiField field, const std::string& text, int selected_index) {
    const bool pending = s.setting_roi;
    const int count = static_cast<int>(std::min(s.ROIs.size(), s.ROI_realsize.size()));
    const int n = pending ? count - 1 : selected_index;
    if (n < 0 || n >= count) return {kRoiNone, -1, pending, false};

    const std::optional<int> value = parseWholeNumber(text);
    if (!value) return {kRoiValueNotWholeNumber, n, pending, false};

    fieldOf(s.ROI_realsize[n], field) = *value;
    fieldOf(s.ROIs[n], field) = pixelsOf(*value, field, s);
    if (!pending) return {kSetupOk, n, false, false};

    typedFlagOf(s, field) = true;
    if (!(s.roi_x_set && s.roi_y_set && s.roi_width_set && s.roi_height_set))
        return {kSetupOk, n, true, false};
    s.roi_set = true;
    s.setting_roi = false;
    clearTypedFlags(s);
    return {kSetupOk, n, true, true};
}

bool clearAllRois(TrackingSession& s) {
    const bool was_pending = s.setting_roi;
    s.ROIs.clear();
    s.ROI_realsize.clear();
    s.ROI_targetline.clear();
    s.ROI_targetangle.clear();
    s.ROI_whenhot.clear();
    s.roi_set = false;
    s.setting_roi = false;
    s.drawing_roi = false;
    clearTypedFlags(s);
    return was_pending;
}

}  // namespace velkor
