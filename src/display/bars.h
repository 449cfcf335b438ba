#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

// Colours of the two bars (B, G, R).
const cv::Scalar kBarBackground(255, 255, 255);
const cv::Scalar kSuspiciousColor(0, 0, 255);
const cv::Scalar kCurrentFrameColor(255, 255, 0);
const cv::Scalar kDoneColor(255, 255, 0);
const cv::Scalar kPreviewColor(255, 170, 50);
const cv::Scalar kTargetColor(255, 30, 0);

// Columns x0 … x1 of frame f on a bar of bar_width columns covering num_frames frames.
struct BarCell {
    int x0 = 0;
    int x1 = 0;
};

// num_frames must be positive.
BarCell barCell(int f, int bar_width, int num_frames);

// Paints the cell of frame f into image (a filled rectangle when wider than one column, a
// one-pixel line otherwise). Nothing is painted when num_frames is not positive. The caller
// shows the image.
void drawTrackbarLine(cv::Mat& image, int f, int num_frames, const cv::Scalar& colour);

// The image work of showTrackInfo: trackbarImg painted white, then every suspicious frame red,
// in list order.
void paintTrackInfo(cv::Mat& trackbarImg, const std::vector<int>& suspecious_frame, int num_frames);
void paintTrackInfo(const VideoState& video, const TrackResults& results, ViewState& view);

// The frames the timeline marks red and the error navigation visits with several arenas: lost in
// any arena but the skipped ones (empty wells, lost in every frame), sorted, each once.
std::vector<int> lostInAnyArena(const std::vector<Arena>& arenas, const std::vector<int>& skip);

// A copy of trackbarImg with the current frame's cell in cyan; trackbarImg itself is untouched.
cv::Mat currentFrameMarker(const cv::Mat& trackbarImg, int iframe_now, int num_frames);

// The done bar: white, every done frame (in both marked sets) cyan, or in colour when mouseon
// and st ≤ f ≤ lst.
cv::Mat drawMarked(const FrameSet& head_marked, const FrameSet& tail_marked, int num_frames, bool mouseon,
                   int st, int lst, const cv::Scalar& colour,
                   cv::Size size = cv::Size(kTrackbarWidth, kTrackbarHeight));

// The three looks of the done bar over the session's marks.
enum class DoneBarLook { Plain, Target, Preview };
cv::Mat doneBarImage(const VideoState& video, const TrackResults& results, const ViewState& view,
                     DoneBarLook look, int st = 0, int lst = 0);

// The done bar after marks changed: the target look when a target range is set, else plain.
cv::Mat refreshedDoneBar(const VideoState& video, const TrackResults& results, const ViewState& view);

}  // namespace velkor
