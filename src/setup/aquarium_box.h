#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "display/view_mapping.h"
#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

// How a setup edit (aquarium real size, box, ROI) ended; anything but Ok changed nothing.
enum class SetupStatus {
    Ok,
    RealSizeNotWholeNumber,  // the typed text is not a whole number
    RealSizeNotPositive,     // 0 mm or less would divide by zero in the scale
    BoxEmpty,                // the dragged box holds no pixel of the frame
    RoiNoVideo,              // adding needs a loaded video
    RoiNone,                 // no pending ROI and no selected ROI to write to
    RoiValueNotWholeNumber,  // the typed text is not taken over
    RoiEmpty,                // a dragged ROI without extent; it stays pending
};

enum class BoxAxis { Width, Height };

// Commits the typed real width or height of the aquarium: on success boxarea_realsize takes the
// value and the matching millimetre components of every ROI follow the new scale. On refusal
// nothing changes and the window keeps the old value.
struct RealSizeCommit {
    SetupStatus status = SetupStatus::Ok;
    int value = 0;  // the committed millimetres when status is SetupStatus::Ok
};
RealSizeCommit commitBoxRealSize(AquariumState& aquarium, RoiSet& rois, BoxAxis axis,
                                 const std::string& text);

// The box between two dragged corners in video pixels, corners swapped so the extent is positive
// and clipped to the frame; empty when no pixel of the frame is covered.
cv::Rect normaliseDraggedBox(cv::Point press, cv::Point now, int width0, int height0);

// Sets a known aquarium box (read from a settings file) the way a drawn one is stored: aquabox,
// box_area_set, and every ROI's millimetres follow. The caller checked that it lies in the frame.
void setAquariumBox(AquariumState& aquarium, RoiSet& rois, const cv::Rect& box);

// Ends box mode on the release: the press point and the last pointer position (mousedown,
// mousenow) are mapped with the box on screen, normalised and stored in aquabox, box_area_set is
// set and every ROI's millimetres follow. An empty box is refused and leaves aquabox as it was.
struct BoxRelease {
    SetupStatus status = SetupStatus::Ok;
    cv::Rect box;  // the stored box when status is SetupStatus::Ok
};
BoxRelease releaseBox(const VideoState& video, AquariumState& aquarium, RoiSet& rois, const ViewState& view,
                      const ViewLayout& layout);

// Ends reference point mode: refpoint := mousedown in video pixels; reference_point_set.
cv::Point releaseReferencePoint(const VideoState& video, AquariumState& aquarium, const ViewState& view,
                                const ViewLayout& layout);

}  // namespace velkor
