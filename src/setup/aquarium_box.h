#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "setup/view_mapping.h"
#include "workset/tracking_session.h"

namespace velkor {

constexpr int kSetupOk = 0;
constexpr int kRealSizeNotWholeNumber = -1;  // the typed text is not a whole number
constexpr int kRealSizeNotPositive = -2;     // 0 mm or less would divide by zero in the scale
constexpr int kBoxEmpty = -3;                // the dragged box holds no pixel of the frame

enum class BoxAxis { Width, Height };

// Commits the typed real width or height of the aquarium: on success boxarea_realsize takes the
// value and the matching millimetre components of every ROI follow the new scale. On refusal
// nothing changes and the window keeps the old value.
struct RealSizeCommit {
    int status = kSetupOk;
    int value = 0;  // the committed millimetres when status is kSetupOk
};
RealSizeCommit commitBoxRealSize(AquariumState& aquarium, RoiSet& rois, BoxAxis axis, const std::string& text);

// The box between two dragged corners in video pixels, corners swapped so the extent is positive
// and clipped to the frame; empty when no pixel of the frame is covered.
cv::Rect normaliseDraggedBox(cv::Point press, cv::Point now, int width0, int height0);

// Ends box mode on the release: the press point and the last pointer position (mousedown,
// mousenow) are mapped with the box on screen, normalised and stored in aquabox, box_area_set is
// set and every ROI's millimetres follow. An empty box is refused and leaves aquabox as it was.
struct BoxRelease {
    int status = kSetupOk;
    cv::Rect box;  // the stored box when status is kSetupOk
};
BoxRelease releaseBox(const VideoState& video, AquariumState& aquarium, RoiSet& rois, const ViewState& view, const ViewLayout& layout);

// Ends reference point mode: refpoint := mousedown in video pixels; reference_point_set.
cv::Point releaseReferencePoint(const VideoState& video, AquariumState& aquarium, const ViewState& view, const ViewLayout& layout);

}  // namespace velkor
