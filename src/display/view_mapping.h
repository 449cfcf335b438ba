#pragma once

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// The main view as the mouse handlers see it: its size and whether cb_zoomin is checked.
struct ViewLayout {
    cv::Size size{640, 480};
    bool zoomed = false;
};

// True when the zoomed view puts bars left and right (the aquarium is narrower than the view).
bool zoomBarsLeftRight(const cv::Rect& aquabox, cv::Size view);

// A view point in video pixels before rounding. The zoomed view inverts the aquarium-only layout
// of the main view; nothing is clamped, so points in the black bars fall outside the aquarium.
cv::Point2d mapViewToVideoUnrounded(cv::Point view_point, const ViewLayout& layout, int width0, int height0,
                                    const cv::Rect& aquabox);

// The same point rounded with cvRound, as every click and drag of the main view is stored.
cv::Point mapViewToVideo(cv::Point view_point, const ViewLayout& layout, int width0, int height0,
                         const cv::Rect& aquabox);

// Shorthand taking width0, height0 and aquabox from the session.
cv::Point mapViewToVideo(const VideoState& video, const AquariumState& aquarium, cv::Point view_point,
                         const ViewLayout& layout);

// The rectangle being dragged, from mousedown to mousenow in video pixels, as dragged: a drag up
// or to the left has a negative extent.
cv::Rect dragRectangle(const VideoState& video, const AquariumState& aquarium, const ViewState& view,
                       const ViewLayout& layout);

}  // namespace velkor
