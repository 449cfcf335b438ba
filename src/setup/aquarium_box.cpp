/*
 * Turns typed sizes and mouse releases into the aquarium's stored real size, box and reference
 * point. A new real size or box is written to AquariumState before updateRoiMillimetres runs, as
 * the ROI millimetres depend on both. A refused value or box returns before either step.
 */
#include "setup/aquarium_box.h"

#include <algorithm>

#include "setup/millimetre_scale.h"
#include "setup/whole_number.h"

namespace velkor {

RealSizeCommit commitBoxRealSize(AquariumState& aquarium, RoiSet& rois, BoxAxis axis,
                                 const std::string& text) {
    const std::optional<int> value = parseWholeNumber(text);
    if (!value) return {SetupStatus::RealSizeNotWholeNumber, 0};
    if (*value <= 0) return {SetupStatus::RealSizeNotPositive, 0};

    const bool width = axis == BoxAxis::Width;
    (width ? aquarium.boxarea_realsize.x : aquarium.boxarea_realsize.y) = *value;
    // The flags select width and height; only the edited axis is recalculated.
    updateRoiMillimetres(aquarium, rois, width, !width);
    return {SetupStatus::Ok, *value};
}

cv::Rect normaliseDraggedBox(cv::Point press, cv::Point now, int width0, int height0) {
    const int x0 = std::min(press.x, now.x), x1 = std::max(press.x, now.x);
    const int y0 = std::min(press.y, now.y), y1 = std::max(press.y, now.y);
    // Extent is the plain difference, so (50,40) to (10,90) gives 40 x 50 at (10,40), and a click
    // without movement is empty.
    const cv::Rect dragged(x0, y0, x1 - x0, y1 - y0);
    const cv::Rect clipped = dragged & cv::Rect(0, 0, std::max(width0, 0), std::max(height0, 0));
    return clipped.empty() ? cv::Rect() : clipped;
}

BoxRelease releaseBox(const VideoState& video, AquariumState& aquarium, RoiSet& rois, const ViewState& view,
                      const ViewLayout& layout) {
    // Cleared before the box is checked, so a refused drag also ends box mode.
    aquarium.setting_box_area = false;
    aquarium.drawing_box_area = false;

    // Both corners are mapped before setAquariumBox replaces aquabox, which the mapping can read
    // through aquarium.
    const cv::Point press = mapViewToVideo(video, aquarium, view.mousedown, layout);
    const cv::Point now = mapViewToVideo(video, aquarium, view.mousenow, layout);
    const cv::Rect box = normaliseDraggedBox(press, now, video.width0, video.height0);
    if (box.empty()) return {SetupStatus::BoxEmpty, aquarium.aquabox};

    setAquariumBox(aquarium, rois, box);
    return {SetupStatus::Ok, box};
}

void setAquariumBox(AquariumState& aquarium, RoiSet& rois, const cv::Rect& box) {
    aquarium.aquabox = box;
    aquarium.box_area_set = true;
    updateRoiMillimetres(aquarium, rois, true, true);
}

cv::Point releaseReferencePoint(const VideoState& video, AquariumState& aquarium, const ViewState& view,
                                const ViewLayout& layout) {
    aquarium.setting_reference_point = false;
    // Takes the press position, so moving the pointer before release does not shift the point.
    aquarium.refpoint = mapViewToVideo(video, aquarium, view.mousedown, layout);
    aquarium.reference_point_set = true;
    return aquarium.refpoint;
}

}  // namespace velkor
