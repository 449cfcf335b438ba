/*
 * Decides which operation a mouse event in the main view belongs to and records the pointer
 * position, leaving the operation itself to the caller. The mode flags of the aquarium and the ROI
 * set are tested in the same order for press and release, so a drag ends where it began as long as
 * the mode does not change in between. Finding the arena under a point is a separate query that
 * changes nothing.
 */
#include "setup/view_mouse.h"

#include <mutex>

#include "workset/arena_layout.h"

namespace velkor {

ViewMouseTarget routeViewPress(const VideoState& video, AquariumState& aquarium, const RoiSet& rois,
                               const TrackResults& results, ViewState& view, cv::Point p) {
    // Stored ahead of the tests because pressRoi later reads its corner from here, so routing has
    // to come first.
    view.mousedown = p;
    if (aquarium.setting_reference_point) return ViewMouseTarget::ReferencePoint;
    if (aquarium.setting_box_area) {
        aquarium.drawing_box_area = true;
        return ViewMouseTarget::Box;
    }
    // Unlike the box, an ROI gets its drawing flag from pressRoi, not here.
    if (rois.setting_roi) return ViewMouseTarget::Roi;
    if (markCorrectionOpen(video, results, view)) return ViewMouseTarget::MarkCorrection;
    return ViewMouseTarget::None;
}

bool routeViewMove(const AquariumState& aquarium, const RoiSet& rois, ViewState& view, cv::Point p) {
    view.mousenow = p;
    return aquarium.setting_box_area || rois.setting_roi;
}

ViewMouseTarget routeViewRelease(const AquariumState& aquarium, const RoiSet& rois) {
    if (aquarium.setting_reference_point) return ViewMouseTarget::ReferencePoint;
    if (aquarium.setting_box_area) return ViewMouseTarget::Box;
    if (rois.setting_roi) return ViewMouseTarget::Roi;
    return ViewMouseTarget::None;
}

bool markCorrectionOpen(const VideoState& video, const TrackResults& results, const ViewState& view) {
    if (!view.tracking_done || video.iframe_now < 0) return false;
    return static_cast<std::size_t>(video.iframe_now) < results.heads.size();
}

int arenaUnderViewPoint(const std::vector<Arena>& arenas, int zoom_arena, const VideoState& video,
                        const ViewLayout& layout, cv::Point p) {
    // An empty list also gives 0, so the result does not prove that an arena exists.
    if (arenas.size() < 2) return 0;
    // An index outside the list falls back to the first arena, which keeps the box lookup below
    // within bounds.
    const int zoomed = zoom_arena >= 0 && zoom_arena < static_cast<int>(arenas.size()) ? zoom_arena : 0;
    // Rounded as the mark a click stores, so the mark lands in the arena it was counted to.
    const cv::Point at =
        mapViewToVideo(p, layout, video.width0, video.height0, arenas[zoomed].aquarium.aquabox);
    return arenaAt(arenas, cv::Point2d(at));
}

}  // namespace velkor
