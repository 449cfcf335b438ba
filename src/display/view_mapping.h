#pragma once

#include <opencv2/core.hpp>

#include "display/fitted_view.h"
#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

// The main view as the mouse handlers see it: its size, whether cb_zoomin is checked and whether
// the picture keeps its proportions.
struct ViewLayout {
    cv::Size size{640, 480};
    bool zoomed = false;
    ViewShape shape = ViewShape::Stretched;
};

// The fitted picture of the main view (the aquarium when zoomed, else the whole frame).
FittedView fittedMainView(const ViewLayout& layout, int width0, int height0, const cv::Rect& aquabox);

// False when view_point lies on a bar of the fitted view: a press there does nothing. Every point
// of the stretched view is on the picture.
bool viewPointOnPicture(cv::Point view_point, const ViewLayout& layout, int width0, int height0,
                        const cv::Rect& aquabox);

// True when the fitted view has bars around the whole frame (proportions unlike the view's).
bool letterboxedFrame(const ViewLayout& layout, int width0, int height0);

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
