#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// K4: the four edge-centre cells of a 3 x 3 square, without its centre (a one-pixel circle
// outline). Every closing and erosion of the tracking loop uses it.
const cv::Mat& kernelK4();

// K5: K4 plus the centre (a filled one-pixel circle), the plus sign that findHead peels with.
const cv::Mat& kernelK5();

// The full 3 x 3 square, which findHead alternates with K5 to peel a large fish alike in every
// direction.
const cv::Mat& kernelSquare();

// Sets every pixel to 0. On the small images of the tracking loop cv::Mat::setTo's set-up costs
// more than clearing the pixels.
void clearImage(cv::Mat& image);

// The morphology below gives exactly what cv::erode, cv::dilate and cv::morphologyEx give with
// these kernels and the default border (pixels outside the image never win), on 8-bit grey
// images. The tracking loop runs it on small crops many times per frame, where OpenCV's set-up
// for each call costs more than the pixels. dst may be src. A view is taken as an image of its
// own: unlike OpenCV, the passes never read the pixels around it.

// One erosion with K4.
void erodeK4(const cv::Mat& src, cv::Mat& dst);

// One erosion with K5.
void erodeK5(const cv::Mat& src, cv::Mat& dst);

// One erosion with the 3 x 3 square.
void erodeSquare(const cv::Mat& src, cv::Mat& dst);

// Sets to 255 every 4-connected part of the 0 pixels of a 0/255 mask that keeps off the mask's
// edge and holds at most max_area pixels: the holes a shape encloses.
void fillHoles(cv::Mat& mask, int max_area);

// Three dilations followed by three erosions with K4, the closing used throughout tracking.
void closeK4(const cv::Mat& src, cv::Mat& dst);

}  // namespace velkor
