/*
 * Builds the main view picture from a snapshot of the session. makeViewInputs copies the state,
 * and addArenaOverlays then swaps in the overlays and zoom box of several arenas, so it has to run
 * second. composeMainView paints the overlays in video pixels onto a video-sized image and zooms
 * or fits last, so marks and frame scale together. The mouse points arrive in view pixels, and
 * rubberBandRect converts them.
 */
#include "display/main_view.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <opencv2/imgproc.hpp>

#include "display/joints_overlay.h"
#include "display/view_mapping.h"

namespace velkor {

namespace {

// ROI_color may be shorter than ROIs; indexes past its end share one spare colour instead of
// reading outside the vector.
cv::Scalar roiColour(const ViewInputs& in, std::size_t i) {
    return i < in.ROI_color.size() ? in.ROI_color[i] : kExtraRoiColor;
}

}  // namespace

// Leaves view, shape, joints and the arena fields at their defaults for the caller to set. The
// marks are looked up at iframe_now, so frame must be the picture of that same frame or the two
// disagree.
ViewInputs makeViewInputs(const VideoState& video, const AquariumState& aquarium, const RoiSet& rois,
                          const TrackResults& results, const ViewState& view, const DisplayChecks& checks,
                          cv::Mat frame) {
    ViewInputs in;
    in.frame = std::move(frame);
    in.checks = checks;
    in.width0 = video.width0;
    in.height0 = video.height0;
    in.refpoint = aquarium.refpoint;
    in.reference_point_set = aquarium.reference_point_set;
    in.tracking_done = view.tracking_done;
    in.head = results.headAt(video.iframe_now);
    in.tail = results.tailAt(video.iframe_now);
    in.aquabox = aquarium.aquabox;
    in.setting_box_area = aquarium.setting_box_area;
    in.drawing_box_area = aquarium.drawing_box_area;
    in.box_area_set = aquarium.box_area_set;
    in.setting_roi = rois.setting_roi;
    in.drawing_roi = rois.drawing_roi;
    in.roi_set = rois.roi_set;
    in.ROIs = rois.ROIs;
    in.ROI_color = rois.ROI_color;
    in.mousedown = view.mousedown;
    in.mousenow = view.mousenow;
    return in;
}

void addArenaOverlays(ViewInputs& in, const std::vector<Arena>& arenas, int frame, int zoom_arena) {
    if (arenas.size() < 2) return;
    // Emptied first, so a second call on the same inputs replaces the overlays instead of doubling
    // them.
    in.arenas.clear();
    for (const Arena& a : arenas)
        in.arenas.push_back({a.aquarium.aquabox, a.shape, a.results.headAt(frame), a.results.tailAt(frame)});
    // An index outside the list falls back to the first arena: with 4 arenas, both -1 and 4 give
    // 0.
    const int zoomed = zoom_arena >= 0 && zoom_arena < static_cast<int>(arenas.size()) ? zoom_arena : 0;
    in.aquabox = arenas[zoomed].aquarium.aquabox;
    in.focused_arena = zoomed;
}

void drawArenaOutline(cv::Mat& image, const ArenaOverlay& arena, int number, const cv::Scalar& colour) {
    const cv::Rect& r = arena.box;
    if (r.width <= 0 || r.height <= 0) return;
    if (arena.shape == ArenaShape::Circle)
        cv::ellipse(image, cv::Point(r.x + r.width / 2, r.y + r.height / 2),
                    cv::Size(r.width / 2, r.height / 2), 0, 0, 360, colour, 1, cv::LINE_AA);
    else
        drawSignedRect(image, r, colour, 2);
    // Large enough to read on a whole plate, small enough to leave a well's fish in sight.
    const double scale = std::clamp(std::min(r.width, r.height) / 250.0, 0.35, 1.2);
    // Strokes thicken once the shorter side passes 200 pixels: 100 gives scale 0.4 and thickness
    // 1, 250 gives 1.0 and 2.
    const int thickness = scale > 0.8 ? 2 : 1;
    int baseline = 0;
    const std::string text = std::to_string(number);
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    // A light halo under the number keeps it readable on dark plastic and on a lit floor alike.
    const cv::Point at(r.x + 4, r.y + 4 + size.height);
    cv::putText(image, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), thickness + 2,
                cv::LINE_AA);
    cv::putText(image, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, colour, thickness, cv::LINE_AA);
}

void drawSignedRect(cv::Mat& image, const cv::Rect& r, const cv::Scalar& colour, int thickness) {
    if (static_cast<long long>(r.width) * r.height <= 0) return;
    // Corners in 64 bits, pulled in to just outside the image: an ROI typed in millimetres may
    // reach past the int range, and what lies beyond the image is not drawn anyway.
    const long long margin = std::max(thickness, 1) + 2;
    // With thickness 2 the margin is 4, so on an image 640 wide x stays within -4 to 644. An edge
    // pulled in that far still lies off the image, so no false border shows.
    auto clampTo = [margin](long long v, int size) {
        return static_cast<int>(std::clamp(v, -margin, static_cast<long long>(size) + margin));
    };
    const cv::Point a(clampTo(r.x, image.cols), clampTo(r.y, image.rows));
    // cv::rectangle includes both corners, hence the -1: x 10 with width 5 ends at column 14.
    const cv::Point b(clampTo(static_cast<long long>(r.x) + r.width - 1, image.cols),
                      clampTo(static_cast<long long>(r.y) + r.height - 1, image.rows));
    cv::rectangle(image, a, b, colour, thickness, cv::LINE_8);
}

cv::Rect rubberBandRect(const ViewInputs& in) {
    // The view shows the whole frame when the box cannot be zoomed to, and is mapped so.
    const ViewLayout layout{in.view, in.checks.zoomin && zoomableBox(in.aquabox), in.shape};
    const cv::Point press = mapViewToVideo(in.mousedown, layout, in.width0, in.height0, in.aquabox);
    const cv::Point now = mapViewToVideo(in.mousenow, layout, in.width0, in.height0, in.aquabox);
    // Not normalised: a press at (50, 40) dragged to (30, 10) gives extents -20 and -30, which
    // drawSignedRect accepts.
    return {press.x, press.y, now.x - press.x, now.y - press.y};
}

void drawBox(cv::Mat& frame, const ViewInputs& in) {
    if (in.setting_box_area && in.drawing_box_area) {
        drawSignedRect(frame, rubberBandRect(in), kBoxDragColor, 1);
    }
    if (!in.arenas.empty()) {
        // Shown while another arena is dragged too, so that it can be placed beside them.
        if (in.checks.showboxarea)
            for (std::size_t n = 0; n < in.arenas.size(); ++n)
                drawArenaOutline(
                    frame, in.arenas[n], static_cast<int>(n) + 1,
                    static_cast<int>(n) == in.focused_arena ? kFocusedArenaColor : kAquaboxColor);
    } else if (!in.setting_box_area && in.box_area_set && in.checks.showboxarea) {
        drawSignedRect(frame, in.aquabox, kAquaboxColor, 2);
    }
    const std::size_t n = in.ROIs.size();
    // While an ROI is being set, the last entry is the one in progress: the loop leaves it out,
    // and its drag is drawn thin in its own colour. The test is i + 1 < n because n is unsigned
    // and n - 1 would wrap at 0.
    if (in.setting_roi) {
        for (std::size_t i = 0; i + 1 < n; ++i) drawSignedRect(frame, in.ROIs[i], roiColour(in, i), 2);
        if (in.drawing_roi && n > 0) drawSignedRect(frame, rubberBandRect(in), roiColour(in, n - 1), 1);
    }
    if (!in.setting_roi && in.roi_set && in.checks.showroi) {
        for (std::size_t i = 0; i < n; ++i) drawSignedRect(frame, in.ROIs[i], roiColour(in, i), 2);
    }
}

cv::Mat composeMainView(const ViewInputs& in) {
    cv::Mat frame;
    // Cloned because cv::Mat copies share pixels, and the overlays would otherwise be painted into
    // the caller's frame. A frame that is not CV_8UC3 falls through to the black canvas.
    if (in.checks.showoriginal && !in.frame.empty() && in.frame.type() == CV_8UC3) {
        frame = in.frame.clone();
    } else if (in.width0 > 0 && in.height0 > 0) {
        frame = cv::Mat(in.height0, in.width0, CV_8UC3, cv::Scalar::all(0));
    } else {
        return {};
    }

    if (in.reference_point_set && in.checks.showrefpoint) {
        cv::circle(frame, in.refpoint, 3, kRefPointColor, -1, cv::LINE_AA);
    }
    if (in.tracking_done && in.checks.showmarkers) {
        if (in.arenas.empty()) {
            cv::circle(frame, in.head, 4, kHeadMarkerColor, 1, cv::LINE_AA);
            cv::circle(frame, in.tail, 3, kTailMarkerColor, 1, cv::LINE_AA);
        }
        for (const ArenaOverlay& a : in.arenas) {
            cv::circle(frame, a.head, 4, kHeadMarkerColor, 1, cv::LINE_AA);
            cv::circle(frame, a.tail, 3, kTailMarkerColor, 1, cv::LINE_AA);
        }
        drawJoints(frame, in.joints);
    }
    drawBox(frame, in);

    // pictureSource already takes the zoom into account, so the fitted path ends here. Below, an
    // unzoomed stretched view is returned at video size.
    if (in.shape == ViewShape::Fitted)
        return drawFitted(
            frame, fitPicture(pictureSource(in.checks.zoomin, in.width0, in.height0, in.aquabox), in.view));
    if (!in.checks.zoomin) return frame;
    return zoomToAquarium(frame, in.aquabox, in.view);
}

}  // namespace velkor
