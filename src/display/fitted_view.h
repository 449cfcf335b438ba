#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// How the main view maps to the video. Stretched fills the view whatever the frame's proportions
// (the mapping the setup formulas were written for); Fitted keeps the picture's own proportions.
enum class ViewShape { Stretched, Fitted };

// A picture of source (video pixels: the whole frame, or the aquarium when zoomed) shown in a view
// at one scale, as large as fits, centred, with bars around it. Coordinates are pixel corners:
// view (0, 0) is the top-left corner of the view, as the mouse reports it.
struct FittedView {
    cv::Rect2d source;
    cv::Size view;
    double scale = 0.0;  // view pixels per video pixel; 0 when nothing can be shown
    cv::Point2d offset;  // where source's top-left corner lies in the view
    bool fills = false;  // source has the view's proportions: no bars

    // The part of the view the picture covers.
    cv::Rect2d picture() const;
    // The inverse of toView, unrounded and unclamped.
    cv::Point2d toVideo(cv::Point2d view_point) const;
    cv::Point2d toView(cv::Point2d video_point) const;
    // True when the centre of the view pixel lies on the picture, not on a bar.
    bool onPicture(cv::Point view_pixel) const;
};

// source needs a positive extent and view a positive size, else the fit shows nothing.
FittedView fitPicture(const cv::Rect& source, cv::Size view);

// What the main view shows: the aquarium when zoomed to a box with a positive extent, else the
// whole frame.
cv::Rect pictureSource(bool zoomed, int width0, int height0, const cv::Rect& aquabox);

// The view image of fit: the source part of image (8-bit, one or three channels) at the fitted
// scale and place, black bars and black wherever source lies outside image. Empty when image is
// empty or the fit shows nothing.
cv::Mat drawFitted(const cv::Mat& image, const FittedView& fit);

}  // namespace velkor
