#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "display/view_mapping.h"

#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

// Which operation a press or release in the main view belongs to. The modes are tested in the
// order reference point, box, ROI; with none on, a press corrects a mark once tracking is done.
enum class ViewMouseTarget { ReferencePoint, Box, Roi, MarkCorrection, None };

// A press at view point p: mousedown := p for every button and mode; in box mode the drag starts
// (drawing_box_area). Any button starts a drag of a setting mode.
ViewMouseTarget routeViewPress(const VideoState& video, AquariumState& aquarium, const RoiSet& rois,
                               const TrackResults& results, ViewState& view, cv::Point p);

// A pointer move: mousenow := p. True when the view must be recomposed (box or ROI mode).
bool routeViewMove(const AquariumState& aquarium, const RoiSet& rois, ViewState& view, cv::Point p);

// A release acts only in a setting mode; mark correction acts on the press alone.
ViewMouseTarget routeViewRelease(const AquariumState& aquarium, const RoiSet& rois);

// Mark correction is open when tracking_done is true and the current frame has a heads entry.
bool markCorrectionOpen(const VideoState& video, const TrackResults& results, const ViewState& view);

// The arena under view point p, the view laid out as layout and, when zoomed, zoomed to arena
// zoom_arena: its index, or -1 outside every arena. With one arena always the first, so a click
// anywhere corrects its fish as it always has.
int arenaUnderViewPoint(const std::vector<Arena>& arenas, int zoom_arena, const VideoState& video,
                        const ViewLayout& layout, cv::Point p);

}  // namespace velkor
