#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// How findHead peels. Cross: erosions with K5, and the centroid truncated. K5 wears a blob away
// faster across its diagonals than along the axes, so on a large fish lying aslant a body a
// little narrower than the head outlasts it, and the truncation costs half a pixel. Round:
// K5 alternating with the 3 x 3 square, which together wear away alike in every direction to
// within a few percent, and the centroid rounded to the nearest pixel.
enum class Peel { Cross, Round };

// The head of the fish in a 0/255 image of its dark core: the blob is peeled by erosion until at
// most 10 pixels are left (or, if a peel empties it, the last non-empty state; or what a peel
// no longer shrinks), and the centroid of what remains is the head. Returns 0 with head set,
// -1 for an image without a non-zero pixel (head unchanged). img is not changed.
int findHead(const cv::Mat& img, cv::Point& head, Peel peel = Peel::Cross);

// Number of pixels above 0.
int getBinAreaMat(const cv::Mat& img);

// Intensity-weighted centroid with truncating integer division; -1 when all values are 0.
int findCoG(const cv::Mat& img, int& x, int& y, int width, int height);

}  // namespace velkor
