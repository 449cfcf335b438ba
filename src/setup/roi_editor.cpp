/*
 * Creates regions of interest and fills them in, by mouse drag or by typed numbers. addRoi appends
 * an empty ROI and turns setting_roi on; that pending ROI is the last element of the lists until
 * releaseRoi or the fourth typed value finishes it. Millimetres lead: mouse points are converted
 * to millimetres first, and the pixel rectangle is then derived from them, so both mouse and
 * keyboard input end in the same conversion. All progress lives in RoiSet, whose parallel lists
 * must stay equally long because one index addresses an ROI in each of them.
 */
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

// The limits are tested before the cast because converting NaN or an out-of-range double to int is
// undefined. 2.9 gives 2 and -2.9 gives -2.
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
        // The box fills the view's height here; d is its drawn width and o the bar left of it. A
        // 100 x 100 box at (10, 20) in an 800 x 400 view has d = 400 and o = 200, so view point
        // (300, 100) becomes video point (35, 45).
        const double d = H * a.width / a.height;
        const double o = W * 0.5 - d * 0.5;
        return {((x - o) * a.height) / H + a.x, (a.height * y) / H + a.y};
    }
    // The box fills the view's width instead, and o is the height of the bar above it.
    const double d = W * a.height / a.width;
    const double o = H * 0.5 - d * 0.5;
    return {(a.width * x) / W + a.x, ((y - o) * a.width) / W + a.y};
}

// The millimetre point of a point of the normal view (x', y').
cv::Point mmOfNormalViewPoint(double xn, double yn, const VideoState& video, const AquariumState& aquarium,
                              const ViewLayout& layout) {
    const double W = layout.size.width, H = layout.size.height;
    const cv::Rect& a = aquarium.aquabox;
    const cv::Point r = aquarium.boxarea_realsize;
    // View to video to millimetres in one expression, the box corner subtracted last in
    // millimetres. For a view 800 wide, a video 1600 wide and a box at x 100, 1000 px wide for 500
    // mm, view x 250 gives 250 - 50 = 200 mm.
    const int x_mm =
        cvRound(((r.x * xn / W) * video.width0) / a.width - (static_cast<double>(r.x) * a.x) / a.width);
    const int y_mm =
        cvRound(((r.y * yn / H) * video.height0) / a.height - (static_cast<double>(r.y) * a.y) / a.height);
    return {x_mm, y_mm};
}

// The zoomed view, and a fitted view with bars around the frame, reach millimetres through the
// video point; otherwise the view point is already a point of the normal view.
bool throughVideoPoint(const VideoState& video, const ViewLayout& layout) {
    return layout.zoomed || letterboxedFrame(layout, video.width0, video.height0);
}

cv::Point2d videoPointOf(cv::Point p, const VideoState& video, const AquariumState& aquarium,
                         const ViewLayout& layout) {
    if (layout.zoomed) return zoomedVideoPoint(p, layout, aquarium.aquabox);
    return mapViewToVideoUnrounded(p, layout, video.width0, video.height0, aquarium.aquabox);
}

cv::Point pressMillimetres(cv::Point p, const VideoState& video, const AquariumState& aquarium,
                           const ViewLayout& layout) {
    if (!throughVideoPoint(video, layout)) return mmOfNormalViewPoint(p.x, p.y, video, aquarium, layout);
    const cv::Point2d v = videoPointOf(p, video, aquarium, layout);
    const double W = layout.size.width, H = layout.size.height;
    // The video point is scaled back to the normal view so that both routes end in the same
    // formula and round there only.
    return mmOfNormalViewPoint((W * v.x) / video.width0, (H * v.y) / video.height0, video, aquarium, layout);
}

cv::Point releaseMillimetres(cv::Point p, const VideoState& video, const AquariumState& aquarium,
                             const ViewLayout& layout) {
    if (!throughVideoPoint(video, layout)) return mmOfNormalViewPoint(p.x, p.y, video, aquarium, layout);
    // Only the zoomed view truncates its release; the fitted frame ends where the press would.
    if (!layout.zoomed) return pressMillimetres(p, video, aquarium, layout);
    const cv::Point2d v = videoPointOf(p, video, aquarium, layout);
    // Truncates twice: to a whole video pixel, then in the integer division back to the view. In
    // an 800 wide view of a 1600 wide video, 501.7 becomes 501 and then 250, where a press would
    // keep 250.85. The 64-bit type holds the product of the view size and a clamped coordinate.
    const std::int64_t xv = truncateToInt(v.x), yv = truncateToInt(v.y);
    const std::int64_t xn = layout.size.width * xv / video.width0;
    const std::int64_t yn = layout.size.height * yv / video.height0;
    return mmOfNormalViewPoint(static_cast<double>(xn), static_cast<double>(yn), video, aquarium, layout);
}

// Returns a reference so that one selector serves both the millimetre and the pixel rectangle. The
// return after the switch is reached only by a value outside the four enumerators.
int& fieldOf(cv::Rect& r, RoiField f) {
    switch (f) {
    case RoiField::X: return r.x;
    case RoiField::Y: return r.y;
    case RoiField::Width: return r.width;
    case RoiField::Height: return r.height;
    }
    return r.x;
}

bool& typedFlagOf(RoiSet& rois, RoiField f) {
    switch (f) {
    case RoiField::X: return rois.roi_x_set;
    case RoiField::Y: return rois.roi_y_set;
    case RoiField::Width: return rois.roi_width_set;
    case RoiField::Height: return rois.roi_height_set;
    }
    return rois.roi_x_set;
}

int pixelsOf(int mm, RoiField f, const AquariumState& aquarium) {
    switch (f) {
    case RoiField::X: return mmToPixelX(mm, aquarium.aquabox, aquarium.boxarea_realsize);
    case RoiField::Y: return mmToPixelY(mm, aquarium.aquabox, aquarium.boxarea_realsize);
    case RoiField::Width: return mmToPixelWidth(mm, aquarium.aquabox, aquarium.boxarea_realsize);
    case RoiField::Height: return mmToPixelHeight(mm, aquarium.aquabox, aquarium.boxarea_realsize);
    }
    return 0;
}

void clearTypedFlags(RoiSet& rois) {
    rois.roi_x_set = rois.roi_y_set = rois.roi_width_set = rois.roi_height_set = false;
}

}  // namespace

RoiAdded addRoi(const VideoState& video, RoiSet& rois) {
    if (!video.video_set) return {SetupStatus::RoiNoVideo, static_cast<int>(rois.ROIs.size())};
    rois.setting_roi = true;
    // Every per-ROI list grows in the same call, which keeps the index of the new ROI valid in all
    // of them.
    rois.ROIs.emplace_back(0, 0, 0, 0);
    rois.ROI_realsize.emplace_back(0, 0, 0, 0);
    rois.ROI_targetline.push_back(1);
    rois.ROI_targetangle.push_back(30.0);
    rois.ROI_whenhot.emplace_back();
    const int count = static_cast<int>(rois.ROIs.size());
    if (count > kPresetRoiColors) rois.ROI_color.push_back(kExtraRoiColor);
    return {SetupStatus::Ok, count};
}

SetupStatus pressRoi(const VideoState& video, const AquariumState& aquarium, RoiSet& rois,
                     const ViewState& view, const ViewLayout& layout) {
    // Only the presence of an ROI is tested, not setting_roi. Call this in ROI mode, as back()
    // would otherwise be a finished ROI and lose its corner.
    if (rois.ROI_realsize.empty()) return SetupStatus::RoiNone;
    rois.drawing_roi = true;
    const cv::Point mm = pressMillimetres(view.mousedown, video, aquarium, layout);
    rois.ROI_realsize.back().x = mm.x;
    rois.ROI_realsize.back().y = mm.y;
    return SetupStatus::Ok;
}

RoiRelease releaseRoi(const VideoState& video, const AquariumState& aquarium, RoiSet& rois, ViewState& view,
                      cv::Point p, const ViewLayout& layout) {
    // Cleared ahead of the checks, so the drag is over whichever status is returned.
    rois.drawing_roi = false;
    view.mousenow = p;
    if (rois.ROI_realsize.empty() || rois.ROIs.size() != rois.ROI_realsize.size())
        return {SetupStatus::RoiNone, -1};
    const int n = static_cast<int>(rois.ROI_realsize.size()) - 1;

    // The extent is worked out on a copy, so a refused drag leaves the stored millimetres as the
    // press wrote them.
    cv::Rect mm = rois.ROI_realsize[n];
    const cv::Point end = releaseMillimetres(p, video, aquarium, layout);
    mm.width = end.x - mm.x;
    mm.height = end.y - mm.y;
    const cv::Rect px = mmRectToPixel(mm, aquarium.aquabox, aquarium.boxarea_realsize);
    // Pixels need their own test because truncation can remove a small extent: at 100 px for 300
    // mm, 2 mm is 200 / 300 = 0 px.
    if (mm.width == 0 || mm.height == 0 || px.width == 0 || px.height == 0) {
        rois.ROIs[n].x = px.x;
        rois.ROIs[n].y = px.y;
        return {SetupStatus::RoiEmpty, n};
    }

    rois.setting_roi = false;
    rois.roi_set = true;
    rois.ROI_realsize[n] = mm;
    rois.ROIs[n] = px;
    // Values typed before the drag must not count towards the four of the next pending ROI.
    clearTypedFlags(rois);
    return {SetupStatus::Ok, n};
}

RoiTyped typeRoiValue(const AquariumState& aquarium, RoiSet& rois, RoiField field, const std::string& text,
                      int selected_index) {
    const bool pending = rois.setting_roi;
    const int count = static_cast<int>(std::min(rois.ROIs.size(), rois.ROI_realsize.size()));
    // Without any ROI a pending index becomes -1 and is refused below, like a selection outside
    // the lists.
    const int n = pending ? count - 1 : selected_index;
    if (n < 0 || n >= count) return {SetupStatus::RoiNone, -1, pending, false};

    // Parsed before anything is written, so refused text leaves the ROI and the typed flags as
    // they were.
    const std::optional<int> value = parseWholeNumber(text);
    if (!value) return {SetupStatus::RoiValueNotWholeNumber, n, pending, false};

    // The typed number is stored unchanged; only its pixel counterpart is truncated.
    fieldOf(rois.ROI_realsize[n], field) = *value;
    fieldOf(rois.ROIs[n], field) = pixelsOf(*value, field, aquarium);
    if (!pending) return {SetupStatus::Ok, n, false, false};

    typedFlagOf(rois, field) = true;
    // The flags allow the four values in any sequence, and typing the same field twice counts
    // once.
    if (!(rois.roi_x_set && rois.roi_y_set && rois.roi_width_set && rois.roi_height_set))
        return {SetupStatus::Ok, n, true, false};
    rois.roi_set = true;
    rois.setting_roi = false;
    clearTypedFlags(rois);
    return {SetupStatus::Ok, n, true, true};
}

bool clearAllRois(RoiSet& rois) {
    // Read before the reset below, which would make the answer false every time.
    const bool was_pending = rois.setting_roi;
    rois.ROIs.clear();
    rois.ROI_realsize.clear();
    rois.ROI_targetline.clear();
    rois.ROI_targetangle.clear();
    rois.ROI_whenhot.clear();
    rois.roi_set = false;
    rois.setting_roi = false;
    rois.drawing_roi = false;
    clearTypedFlags(rois);
    return was_pending;
}

}  // namespace velkor
