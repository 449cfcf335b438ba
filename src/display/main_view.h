#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "display/fitted_view.h"
#include "display/view_fit.h"
#include "workset/tracking_session.h"
#include "display/view_state.h"

namespace velkor {

// Checked states of the display check boxes under the main view.
struct DisplayChecks {
    bool showoriginal = true;   // checkBox_showoriginal
    bool showboxarea = false;   // cb_showboxarea
    bool showmarkers = false;   // checkBox_showmarkers
    bool showroi = false;       // cb_showroi
    bool zoomin = false;        // cb_zoomin
    bool showrefpoint = false;  // cb_showrefpoint
};

// One of several arenas as the view draws it: its outline and number, and the marks of the frame
// shown.
struct ArenaOverlay {
    cv::Rect box;
    ArenaShape shape = ArenaShape::Rectangle;
    cv::Point head{0, 0}, tail{0, 0};
};

// Everything the main view is composed from. frame is the fetched frame of iframe_now, or empty
// when none was fetched or none could be read; the overlays are then drawn on black.
struct ViewInputs {
    cv::Mat frame;
    DisplayChecks checks;
    int width0 = 0, height0 = 0;
    cv::Size view = kMainViewSize;
    ViewShape shape = ViewShape::Stretched;  // Fitted: composed at the view's size, proportions kept

    cv::Point refpoint{0, 0};
    bool reference_point_set = false;
    bool tracking_done = false;
    cv::Point head{0, 0}, tail{0, 0};  // of iframe_now
    std::vector<cv::Point2d> joints;   // of iframe_now, drawn with the markers when computed

    cv::Rect aquabox{0, 0, 0, 0};
    bool setting_box_area = false, drawing_box_area = false, box_area_set = false;
    bool setting_roi = false, drawing_roi = false, roi_set = false;
    std::vector<cv::Rect> ROIs;
    std::vector<cv::Scalar> ROI_color;
    cv::Point mousedown{0, 0}, mousenow{0, 0};  // view pixels

    // With several arenas every one is outlined, numbered and marked in place of the single
    // aquarium box and marks; empty with one arena.
    std::vector<ArenaOverlay> arenas;
    int focused_arena = -1;  // the well in focus, outlined apart from the others
};

// The inputs as the session holds them now.
ViewInputs makeViewInputs(const VideoState& video, const AquariumState& aquarium, const RoiSet& rois,
                          const TrackResults& results, const ViewState& view, const DisplayChecks& checks,
                          cv::Mat frame);

// With several arenas: their overlays for frame, and the zoom cut to arena zoom_arena (aquabox, which
// the view's mapping follows too). With one arena in is left as it is.
void addArenaOverlays(ViewInputs& in, const std::vector<Arena>& arenas, int frame, int zoom_arena);

// The composed main view: the frame (or black of width0 × height0) with the overlays, cut to the
// aquarium when zoomed. The caller fits it to the view with fitToViewC3; an empty result is the
// damaged-video case. Fetches nothing. The fitted shape returns the picture already at the view's
// size, between bars.
cv::Mat composeMainView(const ViewInputs& in);

// Overlays of the box and ROI tools onto frame, in place.
void drawBox(cv::Mat& frame, const ViewInputs& in);

// The rectangle of a drag from mousedown to mousenow, in video pixels: at the press point,
// with the signed extent to the current point.
cv::Rect rubberBandRect(const ViewInputs& in);

// Draws r as the tool always has: only when width × height is positive, so a rectangle dragged
// up and to the left is drawn and one with a single negative extent is not.
void drawSignedRect(cv::Mat& image, const cv::Rect& r, const cv::Scalar& colour, int thickness);

// The outline of an arena (its rectangle, or the circle inscribed in it) with its number, counted
// from 1, inside its top left corner.
void drawArenaOutline(cv::Mat& image, const ArenaOverlay& arena, int number, const cv::Scalar& colour);

// Colours of the overlays (B, G, R).
const cv::Scalar kRefPointColor(0, 255, 0);
const cv::Scalar kHeadMarkerColor(0, 0, 255);
const cv::Scalar kTailMarkerColor(255, 0, 0);
const cv::Scalar kBoxDragColor(255, 100, 100);
const cv::Scalar kAquaboxColor(255, 0, 0);
// The well in focus on a plate: the one the corrections and the per-well readings act on.
const cv::Scalar kFocusedArenaColor(0, 165, 255);

}  // namespace velkor
