/*
 * Scales images to a view's exact size and builds the zoomed picture around the aquarium. The
 * colour and grey fits share one check-and-resize step and differ in the pixel type they demand;
 * the grey one converts to BGR afterwards. Zooming first computes a canvas with the view's
 * proportions, then copies the visible part of the box into it without scaling.
 */
#include "display/view_fit.h"

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {

ViewFit fitToView(const cv::Mat& image, int type, cv::Size view, cv::Mat& resized) {
    resized.release();
    if (image.empty() || view.width <= 0 || view.height <= 0) return ViewFit::Damaged;
    if (image.type() != type) return ViewFit::WrongType;
    cv::resize(image, resized, view, 0, 0, cv::INTER_LINEAR);
    if (resized.empty()) return ViewFit::Damaged;
    return ViewFit::Shown;
}

}  // namespace

ViewFit fitToViewC3(const cv::Mat& image, cv::Size view, cv::Mat& shown) {
    return fitToView(image, CV_8UC3, view, shown);
}

ViewFit fitToViewC1(const cv::Mat& image, cv::Size view, cv::Mat& shown) {
    cv::Mat grey;
    const ViewFit status = fitToView(image, CV_8UC1, view, grey);
    shown.release();
    if (status == ViewFit::Shown) cv::cvtColor(grey, shown, cv::COLOR_GRAY2BGR);
    return status;
}

bool zoomableBox(const cv::Rect& aquabox) { return aquabox.width > 0 && aquabox.height > 0; }

ZoomLayout zoomCanvasLayout(cv::Size aquarium, cv::Size view) {
    const long long aw = aquarium.width, ah = aquarium.height;
    const long long vw = view.width, vh = view.height;
    ZoomLayout layout;
    // The aquarium's longer side, relative to the view, is kept and the other is padded. For a
    // 200x300 aquarium in a 640x480 view, 0.67 < 1.33, so the canvas is 640 * 300 / 480 = 400 wide
    // and the offset is 200 - 100 = 100.
    if (static_cast<double>(aw) / static_cast<double>(ah) <
        static_cast<double>(vw) / static_cast<double>(vh)) {
        const int cols = static_cast<int>(vw * ah / vh);
        layout.canvas = cv::Size(cols, static_cast<int>(ah));
        layout.offset = cv::Point(static_cast<int>(cols * 0.5 - static_cast<double>(aw) * 0.5), 0);
    } else {
        const int rows = static_cast<int>(vh * aw / vw);
        layout.canvas = cv::Size(static_cast<int>(aw), rows);
        layout.offset = cv::Point(0, static_cast<int>(rows * 0.5 - static_cast<double>(ah) * 0.5));
    }
    return layout;
}

cv::Mat zoomToAquarium(const cv::Mat& frame, const cv::Rect& aquabox, cv::Size view) {
    if (frame.empty() || !zoomableBox(aquabox)) return frame;
    const ZoomLayout layout = zoomCanvasLayout(aquabox.size(), view);
    cv::Mat canvas(layout.canvas, frame.type(), cv::Scalar::all(0));
    const cv::Rect inside = aquabox & cv::Rect(0, 0, frame.cols, frame.rows);
    if (inside.area() > 0) {
        // Clipping moves the top-left corner: with a box starting at x = -10 the visible part
        // starts at 0, so it lands 10 pixels right of the layout's offset.
        const cv::Point at = layout.offset + (inside.tl() - aquabox.tl());
        frame(inside).copyTo(canvas(cv::Rect(at, inside.size())));
    }
    return canvas;
}

}  // namespace velkor
