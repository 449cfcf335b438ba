/*
 * Draws the timeline bars, mapping each frame number to a span of pixel columns and filling that
 * span over a plain background. The lost-frame bar is painted into an image the caller keeps,
 * while the current-frame marker and the bar of marked frames come back as new images. Both kinds
 * go through the same cell mapping, so a frame sits at the same place on bars of equal width.
 */
#include "display/bars.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <opencv2/imgproc.hpp>

namespace velkor {

BarCell barCell(int f, int bar_width, int num_frames) {
    // Multiply before dividing: a precomputed B / N can push an exact tie such as 44.5 off the
    // half, and the cell edge then rounds the other way.
    const double b = bar_width, n = num_frames;
    // A cell's right edge is computed like the next cell's left edge, so neighbours meet without
    // gap or overlap. With 8 frames on 100 pixels, frame 1 gives 12.5 and 25, hence 12 to 25, as
    // cvRound takes ties to the even number.
    return {cvRound(f * b / n), cvRound((f + 1.0) * b / n)};
}

void drawTrackbarLine(cv::Mat& image, int f, int num_frames, const cv::Scalar& colour) {
    if (num_frames <= 0 || image.empty()) return;
    const BarCell c = barCell(f, image.cols, num_frames);
    // Cells of one pixel or less become a one-pixel line: with 1000 frames on 100 pixels, frame
    // 500 has both edges at 50, and a rectangle would be empty.
    if (c.x1 > c.x0 + 1) {
        cv::rectangle(image, cv::Rect(c.x0, 0, c.x1 - c.x0, image.rows), colour, cv::FILLED, cv::LINE_AA);
    } else {
        cv::line(image, cv::Point(c.x0, 0), cv::Point(c.x0, image.rows), colour, 1, cv::LINE_8);
    }
}

void paintTrackInfo(cv::Mat& trackbarImg, const std::vector<int>& suspecious_frame, int num_frames) {
    // Clears marks left by an earlier list; the image must already have its size.
    trackbarImg.setTo(kBarBackground);
    for (int f : suspecious_frame) drawTrackbarLine(trackbarImg, f, num_frames, kSuspiciousColor);
}

void paintTrackInfo(const VideoState& video, const TrackResults& results, ViewState& view) {
    paintTrackInfo(view.trackbarImg, results.suspecious_frame, video.num_frames);
}

cv::Mat currentFrameMarker(const cv::Mat& trackbarImg, int iframe_now, int num_frames) {
    // Copying a cv::Mat shares its pixels, so without clone the marker would stay in the caller's
    // bar.
    cv::Mat copy = trackbarImg.clone();
    drawTrackbarLine(copy, iframe_now, num_frames, kCurrentFrameColor);
    return copy;
}

cv::Mat drawMarked(const FrameSet& head_marked, const FrameSet& tail_marked, int num_frames, bool mouseon,
                   int st, int lst, const cv::Scalar& colour, cv::Size size) {
    cv::Mat canvas(size, CV_8UC3, kBarBackground);
    for (int f : head_marked) {
        // A frame counts as done only when both head and tail are marked.
        if (!tail_marked.count(f)) continue;
        // Both ends of the range are included; with mouseon false, colour is ignored.
        const bool lit = mouseon && st <= f && f <= lst;
        drawTrackbarLine(canvas, f, num_frames, lit ? colour : kDoneColor);
    }
    return canvas;
}

cv::Mat doneBarImage(const VideoState& video, const TrackResults& results, const ViewState& view,
                     DoneBarLook look, int st, int lst) {
    switch (look) {
    case DoneBarLook::Target:
        // Target takes its range from view and ignores st and lst, which only Preview uses.
        return drawMarked(results.head_marked, results.tail_marked, video.num_frames, true, view.sttime,
                          view.lsttime, kTargetColor);
    case DoneBarLook::Preview:
        return drawMarked(results.head_marked, results.tail_marked, video.num_frames, true, st, lst,
                          kPreviewColor);
    case DoneBarLook::Plain: break;
    }
    return drawMarked(results.head_marked, results.tail_marked, video.num_frames, false, 0, 0,
                      cv::Scalar(0, 0, 0));
}

cv::Mat refreshedDoneBar(const VideoState& video, const TrackResults& results, const ViewState& view) {
    return doneBarImage(video, results, view,
                        view.target_frame_set ? DoneBarLook::Target : DoneBarLook::Plain);
}

std::vector<int> lostInAnyArena(const std::vector<Arena>& arenas, const std::vector<int>& skip) {
    // The set merges duplicates and sorts: {3, 7} and {2, 7} give 2, 3, 7. Indices in skip are
    // 0-based.
    std::set<int> lost;
    for (std::size_t n = 0; n < arenas.size(); ++n)
        if (std::find(skip.begin(), skip.end(), static_cast<int>(n)) == skip.end())
            lost.insert(arenas[n].results.suspecious_frame.begin(), arenas[n].results.suspecious_frame.end());
    return {lost.begin(), lost.end()};
}

}  // namespace velkor
