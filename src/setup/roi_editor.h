#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "setup/aquarium_box.h"
#include "display/view_mapping.h"
#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

enum class RoiField { X, Y, Width, Height };

// Appends a pending ROI to the five parallel lists ((0,0,0,0) twice, wall 1, 30 degrees, no
// results) and turns ROI mode on; from the sixth ROI on a grey is appended to ROI_color.
struct RoiAdded {
    SetupStatus status = SetupStatus::Ok;
    int count = 0;  // ROIs after the add: the new ROI's number, the combo boxes' new item
};
RoiAdded addRoi(const VideoState& video, RoiSet& rois);

// The press in ROI mode at mousedown: starts the drag and stores the pending ROI's millimetre
// corner, computed from the unrounded press point. Returns SetupStatus::Ok or SetupStatus::RoiNone.
SetupStatus pressRoi(const VideoState& video, const AquariumState& aquarium, RoiSet& rois,
                     const ViewState& view, const ViewLayout& layout);

// The release in ROI mode at view point p: the millimetre extent runs from the press corner to
// the release point (truncated in the zoomed view), the pixels follow from the millimetres and
// the ROI is finished. A drag without extent in millimetres or pixels is refused with SetupStatus::RoiEmpty:
// the ROI stays pending, its pixel corner following the corner the press wrote.
struct RoiRelease {
    SetupStatus status = SetupStatus::Ok;
    int index = -1;  // the ROI written
};
RoiRelease releaseRoi(const VideoState& video, const AquariumState& aquarium, RoiSet& rois, ViewState& view,
                      cv::Point p, const ViewLayout& layout);

// A value typed into one of the four millimetre boxes and committed with Enter or Tab. With an
// ROI pending it goes to the pending ROI, which is finished once all four were typed; otherwise
// it edits the selected ROI (selected_index < 0: none selected). The pixel counterpart follows.
struct RoiTyped {
    SetupStatus status = SetupStatus::Ok;
    int index = -1;         // the ROI written, to be shown with showROIsize
    bool pending = false;   // the value went to the pending ROI
    bool finished = false;  // that was its fourth value: ROI mode is over
};
RoiTyped typeRoiValue(const AquariumState& aquarium, RoiSet& rois, RoiField field, const std::string& text,
                      int selected_index);

// Empties the five ROI lists (ROI_color stays) and ends ROI mode, so no later press or typed
// value can write to a pending ROI that no longer exists. True when an ROI was pending.
bool clearAllRois(RoiSet& rois);

}  // namespace velkor
