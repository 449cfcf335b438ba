#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// Size of the main view pictureBox and of the two bars under it.
const cv::Size kMainViewSize(640, 480);
const cv::Size kBarViewSize(623, 15);

// Outcome of fitting an image into a view.
enum class ViewFit {
    Shown,
    Damaged,    // nothing to show: the window logs the damaged-video message
    WrongType,  // not the 8-bit image the view takes
};

// The image a view paints: image stretched to exactly view (bilinear, aspect not kept), 8-bit
// BGR. On a failure shown is left empty and the view keeps what it showed.
ViewFit fitToViewC3(const cv::Mat& image, cv::Size view, cv::Mat& shown);

// The same for a grey image; each grey value g becomes the BGR pixel (g, g, g).
ViewFit fitToViewC1(const cv::Mat& image, cv::Size view, cv::Mat& shown);

// Where the aquarium goes when the view is zoomed to it: a black canvas at the view's aspect
// ratio that holds the aquarium centred, at its own aspect ratio.
struct ZoomLayout {
    cv::Size canvas;
    cv::Point offset;  // top-left of the aquarium inside the canvas
};

// Only a box with a positive width and height can be zoomed to.
bool zoomableBox(const cv::Rect& aquabox);

// aquarium must have a positive width and height.
ZoomLayout zoomCanvasLayout(cv::Size aquarium, cv::Size view);

// The zoomed picture of frame: the pixels inside aquabox placed on the canvas of
// zoomCanvasLayout. Parts of aquabox outside the frame stay black, so the view-to-video mapping
// of the zoomed view still holds. A box without a positive extent cannot be zoomed to: the
// whole frame is returned unchanged.
cv::Mat zoomToAquarium(const cv::Mat& frame, const cv::Rect& aquabox, cv::Size view);

}  // namespace velkor
