#pragma once

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// Video pixels to whole millimetres measured from the aquarium's top-left corner; doubles, then
// cvRound. aquabox has a positive extent and the real size is 1 mm or more (both enforced where
// they are set), so the divisions are defined.
int pixelToMmX(double px, const cv::Rect& aquabox, cv::Point realsize);
int pixelToMmY(double py, const cv::Rect& aquabox, cv::Point realsize);
int pixelToMmWidth(double w, const cv::Rect& aquabox, cv::Point realsize);
int pixelToMmHeight(double h, const cv::Rect& aquabox, cv::Point realsize);

// Millimetres back to video pixels in integer arithmetic: product, division truncating toward
// zero, then the offset. The product is taken in 64 bits so a large typed value cannot overflow;
// a result beyond the int range saturates.
int mmToPixelX(int mx, const cv::Rect& aquabox, cv::Point realsize);
int mmToPixelY(int my, const cv::Rect& aquabox, cv::Point realsize);
int mmToPixelWidth(int mw, const cv::Rect& aquabox, cv::Point realsize);
int mmToPixelHeight(int mh, const cv::Rect& aquabox, cv::Point realsize);

cv::Rect pixelRectToMm(const cv::Rect& r, const cv::Rect& aquabox, cv::Point realsize);
cv::Rect mmRectToPixel(const cv::Rect& r, const cv::Rect& aquabox, cv::Point realsize);

// After the box or the real size changed: recomputes x and width (horizontal) and/or y and height
// (vertical) of every ROI_realsize entry from ROIs, which keep their pixels.
void updateRoiMillimetres(const AquariumState& aquarium, RoiSet& rois, bool horizontal, bool vertical);

}  // namespace velkor
