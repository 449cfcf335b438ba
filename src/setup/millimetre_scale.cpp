/*
 * Converts positions and extents between video pixels and millimetres, with a separate scale for
 * each axis taken from the box and its real size. Positions are measured from the box corner,
 * extents ignore it. Millimetres are rounded to the nearest whole number but pixels are truncated,
 * so a round trip need not return the starting value.
 */
#include "setup/millimetre_scale.h"

#include <algorithm>
#include <cstdint>

namespace velkor {

namespace {

// value * pixels / millimetres (+ offset) in 64 bits, truncating toward zero like int division.
int scaled(int value, int pixels, int millimetres, int offset = 0) {
    // With 500 px for 300 mm and an offset of 20, 7 mm gives 3500 / 300 = 11, then 31.
    return cv::saturate_cast<int>(static_cast<std::int64_t>(value) * pixels / millimetres + offset);
}

}  // namespace

int pixelToMmX(double px, const cv::Rect& aquabox, cv::Point realsize) {
    // The same box maps pixel 31 to 6.6, so 7 mm, and pixel 32 to 7.2, also 7 mm. Points left of
    // the box come out negative.
    return cvRound((px - aquabox.x) * realsize.x / aquabox.width);
}

int pixelToMmY(double py, const cv::Rect& aquabox, cv::Point realsize) {
    return cvRound((py - aquabox.y) * realsize.y / aquabox.height);
}

int pixelToMmWidth(double w, const cv::Rect& aquabox, cv::Point realsize) {
    return cvRound(w * realsize.x / aquabox.width);
}

int pixelToMmHeight(double h, const cv::Rect& aquabox, cv::Point realsize) {
    return cvRound(h * realsize.y / aquabox.height);
}

int mmToPixelX(int mx, const cv::Rect& aquabox, cv::Point realsize) {
    return scaled(mx, aquabox.width, realsize.x, aquabox.x);
}

int mmToPixelY(int my, const cv::Rect& aquabox, cv::Point realsize) {
    return scaled(my, aquabox.height, realsize.y, aquabox.y);
}

int mmToPixelWidth(int mw, const cv::Rect& aquabox, cv::Point realsize) {
    return scaled(mw, aquabox.width, realsize.x);
}

int mmToPixelHeight(int mh, const cv::Rect& aquabox, cv::Point realsize) {
    return scaled(mh, aquabox.height, realsize.y);
}

cv::Rect pixelRectToMm(const cv::Rect& r, const cv::Rect& aquabox, cv::Point realsize) {
    // Corner and extent are rounded separately, so their sum can differ by a millimetre from the
    // far edge converted as a position.
    return {pixelToMmX(r.x, aquabox, realsize), pixelToMmY(r.y, aquabox, realsize),
            pixelToMmWidth(r.width, aquabox, realsize), pixelToMmHeight(r.height, aquabox, realsize)};
}

cv::Rect mmRectToPixel(const cv::Rect& r, const cv::Rect& aquabox, cv::Point realsize) {
    return {mmToPixelX(r.x, aquabox, realsize), mmToPixelY(r.y, aquabox, realsize),
            mmToPixelWidth(r.width, aquabox, realsize), mmToPixelHeight(r.height, aquabox, realsize)};
}

void updateRoiMillimetres(const AquariumState& aquarium, RoiSet& rois, bool horizontal, bool vertical) {
    // The shorter list sets the limit, so lists of unequal length are not read past their end.
    const std::size_t n = std::min(rois.ROIs.size(), rois.ROI_realsize.size());
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Rect& px = rois.ROIs[i];
        cv::Rect& mm = rois.ROI_realsize[i];
        // An axis left out keeps its millimetres exactly. Recomputing can alter a typed value: at
        // 100 px for 300 mm, 7 mm became 2 px, which converts back to 6 mm.
        if (horizontal) {
            mm.x = pixelToMmX(px.x, aquarium.aquabox, aquarium.boxarea_realsize);
            mm.width = pixelToMmWidth(px.width, aquarium.aquabox, aquarium.boxarea_realsize);
        }
        if (vertical) {
            mm.y = pixelToMmY(px.y, aquarium.aquabox, aquarium.boxarea_realsize);
            mm.height = pixelToMmHeight(px.height, aquarium.aquabox, aquarium.boxarea_realsize);
        }
    }
}

}  // namespace velkor
