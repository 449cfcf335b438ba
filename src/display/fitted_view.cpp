#include "display/fitted_view.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "display/view_fit.h"

namespace velkor {

namespace {

// The picture is narrower than the view, so the bars are left and right.
bool barsLeftRight(const cv::Rect2d& s, cv::Size view) {
    return s.width * view.height < s.height * view.width;
}

bool sameProportions(const cv::Rect2d& s, cv::Size view) {
    return s.width * view.height == s.height * view.width;
}

}  // namespace

FittedView fitPicture(const cv::Rect& source, cv::Size view) {
    FittedView fit;
    fit.source = cv::Rect2d(source);
    fit.view = view;
    if (source.width <= 0 || source.height <= 0 || view.width <= 0 || view.height <= 0) return fit;
    const double W = view.width, H = view.height;
    fit.fills = sameProportions(fit.source, view);
    if (barsLeftRight(fit.source, view)) {
        fit.scale = H / source.height;
        fit.offset = {(W - source.width * fit.scale) * 0.5, 0.0};
    } else {
        fit.scale = W / source.width;
        fit.offset = {0.0, fit.fills ? 0.0 : (H - source.height * fit.scale) * 0.5};
    }
    return fit;
}

cv::Rect2d FittedView::picture() const {
    return {offset.x, offset.y, source.width * scale, source.height * scale};
}

cv::Point2d FittedView::toVideo(cv::Point2d p) const {
    if (scale <= 0.0) return source.tl();
    const double W = view.width, H = view.height;
    const double sx = source.x, sy = source.y, sw = source.width, sh = source.height;
    // Written as the zoomed-view formulas are, so the zoomed view maps exactly as it always has,
    // and a frame with the view's proportions maps as the stretched view does.
    if (fills) return {sw * p.x / W + sx, sh * p.y / H + sy};
    if (barsLeftRight(source, view))
        return {sh * p.x / H - (sh * W / H) * 0.5 + sw * 0.5 + sx, sh * p.y / H + sy};
    return {sw * p.x / W + sx, sw * p.y / W - (sw * H / W) * 0.5 + sh * 0.5 + sy};
}

cv::Point2d FittedView::toView(cv::Point2d v) const {
    return {(v.x - source.x) * scale + offset.x, (v.y - source.y) * scale + offset.y};
}

bool FittedView::onPicture(cv::Point p) const {
    if (scale <= 0.0) return false;
    const cv::Rect2d r = picture();
    const double cx = p.x + 0.5, cy = p.y + 0.5;
    return cx >= r.x && cx < r.x + r.width && cy >= r.y && cy < r.y + r.height;
}

cv::Rect pictureSource(bool zoomed, int width0, int height0, const cv::Rect& aquabox) {
    if (zoomed && zoomableBox(aquabox)) return aquabox;
    return {0, 0, width0, height0};
}

cv::Mat drawFitted(const cv::Mat& image, const FittedView& fit) {
    if (image.empty() || fit.scale <= 0.0) return {};
    const cv::Rect whole(0, 0, image.cols, image.rows);
    const cv::Rect source(fit.source);
    if (fit.fills && (source & whole) == source) {
        // The plain resize the stretched view has always used, so such views keep their pixels.
        cv::Mat shown;
        cv::resize(image(source), shown, fit.view, 0, 0, cv::INTER_LINEAR);
        return shown;
    }
    // Only the source part of the image is shown: the frame around the aquarium, and whatever
    // of source lies outside the image, stay black like the bars.
    const cv::Rect inside = source & whole;
    cv::Mat shown(fit.view, image.type(), cv::Scalar::all(0));
    if (inside.empty()) return shown;
    // Pixel centres: view centre c maps to video centre (c + 0.5 - offset) / scale + source - 0.5,
    // the same corner mapping as toVideo, so what is drawn is where a click lands.
    const double u = 1.0 / fit.scale;
    const cv::Matx23d to_video(u, 0.0, (0.5 - fit.offset.x) * u + fit.source.x - inside.x - 0.5,  //
                               0.0, u, (0.5 - fit.offset.y) * u + fit.source.y - inside.y - 0.5);
    cv::Mat warped;
    cv::warpAffine(image(inside), warped, to_video, fit.view, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    // The view pixels whose centres fall on the shown part.
    const cv::Point2d a = fit.toView(inside.tl()), b = fit.toView(inside.br());
    const auto first = [](double edge) { return static_cast<int>(std::ceil(edge - 0.5)); };
    const cv::Rect covered = cv::Rect(cv::Point(first(a.x), first(a.y)), cv::Point(first(b.x), first(b.y))) &
                             cv::Rect({0, 0}, fit.view);
    if (!covered.empty()) warped(covered).copyTo(shown(covered));
    return shown;
}

}  // namespace velkor
