#pragma once

#include <map>
#include <string>

#include <opencv2/core.hpp>

#include "results/result_export.h"
#include "workset/tracking_session.h"

namespace velkor {

// Target wall codes of an ROI, as stored in ROI_targetline.
enum TargetWall { kWallTop = 1, kWallBottom = 2, kWallRight = 3, kWallLeft = 4 };

// Frame classes of the ROI analysis, as stored in ROI_whenhot.
enum RoiClass { kHeadOutside = 0, kHeadInside = 1, kHeadInsideHeading = 2 };

// Class of one frame for ROI R, wall L and angle range A (degrees), head h and tail t in video
// pixels. The ROI's right and bottom bounds are inclusive (x = R.x + R.width is inside).
int classifyFrame(const cv::Rect& R, int L, double A, const cv::Point& h, const cv::Point& t);

// The frames Analyze classifies: the target range when set, otherwise every frame that heads
// holds. Unlike the exports it never stops on incomplete tracking.
FrameRange analysedFrameRange(const VideoState& video, const TrackResults& results,
                              const TargetFrames& target);

enum class RoiAnalysisStatus { Analysed, NoSuchRoi };

struct RoiAnalysis {
    RoiAnalysisStatus status = RoiAnalysisStatus::Analysed;
    bool complete = false;       // head_marked holds exactly num_frames frames
    std::map<int, int> whenhot;  // class of every analysed frame; the new ROI_whenhot[n]
    int inside_count = 0;        // frames of class 1
    int heading_count = 0;       // frames of class 2
    int num_frames = 0;          // entries in heads, whatever the range
};

// Classifies every frame of the analysed range for ROI n (0-based); the caller stores whenhot in
// ROI_whenhot[n].
RoiAnalysis analyseRoi(const VideoState& video, const RoiSet& rois, const TrackResults& results,
                       const TargetFrames& target, int n);

// One line per frame of range: frame index, TAB, class from ROI_whenhot[n] (0 for a frame without
// one). The file ends every line in CR LF, the clipboard text in LF.
std::string roiAnalysisFileText(const RoiSet& rois, int n, const FrameRange& range);
std::string roiAnalysisClipboardText(const RoiSet& rois, int n, const FrameRange& range);

// "<video name up to its first full stop>_ROI_<x>_<y>_<width>_<height>.txt" from the millimetre
// rectangle; the video name is "NO_DATA" when it begins with a full stop (or is empty).
std::string defaultRoiAnalysisName(const std::string& strfilename, const cv::Rect& realsize);

// Colour of a class on the timeline bar (B, G, R): black, red, yellow.
cv::Scalar roiClassColor(int cls);

// The selected ROI index of the selector text "1" ... "N": its leading integer minus one.
int roiIndexFromText(const std::string& text);

// ROI_targetangle from the angle box text, and the text the box shows for an angle (30 -> "30").
double roiAngleFromText(const std::string& text);
std::string roiAngleText(double angle);

}  // namespace velkor
