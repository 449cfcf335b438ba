/*
 * Turns main-view points into video pixels, for single points and for both corners of a drag. The
 * fitted shape delegates to the fitted picture's own mapping; the stretched shape is computed
 * here, by plain proportion for the whole frame or by undoing the zoom canvas's scale and
 * centring. The rounding overloads build on the unrounded one.
 */
#include "display/view_mapping.h"

namespace velkor {

bool zoomBarsLeftRight(const cv::Rect& aquabox, cv::Size view) {
    // The casts keep the fractions: in integers, 200 / 300 would be 0 and 640 / 480 would be 1.
    return static_cast<double>(aquabox.width) / aquabox.height <
           static_cast<double>(view.width) / view.height;
}

FittedView fittedMainView(const ViewLayout& layout, int width0, int height0, const cv::Rect& aquabox) {
    return fitPicture(pictureSource(layout.zoomed, width0, height0, aquabox), layout.size);
}

bool viewPointOnPicture(cv::Point view_point, const ViewLayout& layout, int width0, int height0,
                        const cv::Rect& aquabox) {
    if (layout.shape == ViewShape::Stretched) return true;
    return fittedMainView(layout, width0, height0, aquabox).onPicture(view_point);
}

bool letterboxedFrame(const ViewLayout& layout, int width0, int height0) {
    if (layout.shape == ViewShape::Stretched) return false;
    return !fitPicture({0, 0, width0, height0}, layout.size).fills;
}

cv::Point2d mapViewToVideoUnrounded(cv::Point view_point, const ViewLayout& layout, int width0, int height0,
                                    const cv::Rect& aquabox) {
    if (layout.shape == ViewShape::Fitted)
        return fittedMainView(layout, width0, height0, aquabox).toVideo(cv::Point2d(view_point));
    const double x = view_point.x, y = view_point.y;
    const double W = layout.size.width, H = layout.size.height;
    if (!layout.zoomed) return {width0 * x / W, height0 * y / H};

    const double ax = aquabox.x, ay = aquabox.y, aw = aquabox.width, ah = aquabox.height;
    // One scale, ah / H, serves both axes because the canvas is as high as the aquarium. With a
    // 200x300 box at (50, 20) in a 640x480 view, x = 160 gives 100 - 200 + 100 + 50 = 50, the
    // box's left edge, and x = 320 gives 150, its middle.
    if (zoomBarsLeftRight(aquabox, layout.size))
        return {ah * x / H - (ah * W / H) * 0.5 + aw * 0.5 + ax, ah * y / H + ay};
    return {aw * x / W + ax, aw * y / W - (aw * H / W) * 0.5 + ah * 0.5 + ay};
}

cv::Point mapViewToVideo(cv::Point view_point, const ViewLayout& layout, int width0, int height0,
                         const cv::Rect& aquabox) {
    const cv::Point2d p = mapViewToVideoUnrounded(view_point, layout, width0, height0, aquabox);
    return {cvRound(p.x), cvRound(p.y)};
}

cv::Point mapViewToVideo(const VideoState& video, const AquariumState& aquarium, cv::Point view_point,
                         const ViewLayout& layout) {
    return mapViewToVideo(view_point, layout, video.width0, video.height0, aquarium.aquabox);
}

cv::Rect dragRectangle(const VideoState& video, const AquariumState& aquarium, const ViewState& view,
                       const ViewLayout& layout) {
    const cv::Point p = mapViewToVideo(video, aquarium, view.mousedown, layout);
    const cv::Point q = mapViewToVideo(video, aquarium, view.mousenow, layout);
    // Both corners are rounded before subtracting, so p plus the extent is exactly q: (100, 80) to
    // (60, 90) gives -40 by 10.
    return {p.x, p.y, q.x - p.x, q.y - p.y};
}

}  // namespace velkor
