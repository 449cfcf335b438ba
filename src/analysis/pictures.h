#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/measures.h"
#include "analysis/track_frames.h"
#include "workset/tracking_session.h"

namespace velkor {

// Side of a heat-map bin in video pixels.
constexpr int kHeatBinPx = 10;

// Head path over the background (grey or BGR, shown in grey): consecutive frames joined by lines
// coloured from dark blue (first frame) to yellow (last frame), the aquarium in green, the ROIs in
// red with their numbers, and a colour bar labelled with the first and last frame numbers.
// frames: the frames to draw, ascending (usableFrames).
cv::Mat trajectoryImage(const cv::Mat& background, const FramePoints& heads, const std::vector<int>& frames,
                        const cv::Rect& aquarium, const std::vector<cv::Rect>& rois);

struct HeatGrid {
    cv::Mat counts;   // CV_32S, ceil(aquarium / bin) cells; cell (r, c) covers the bin at row r, column c
    int used = 0;     // heads counted into the cells
    int outside = 0;  // heads outside the aquarium, left out
};

// Occupancy of the head: each frame's head falls into the bin of its offset from the aquarium's
// top-left corner. Heads outside the aquarium rectangle are counted apart.
HeatGrid headHeatGrid(const FramePoints& heads, const std::vector<int>& frames, const cv::Rect& aquarium,
                      int bin_px = kHeatBinPx);

// The grid as a picture the aquarium's size: cells coloured by count relative to the busiest one
// (empty cells black), with a colour scale bar on the right labelled 0 and the largest count.
cv::Mat heatMapImage(const HeatGrid& grid, int bin_px = kHeatBinPx);

// Smoothed speed over time (seconds on x, mm/s on y), with axes, ticks and labels; lost frames
// leave gaps in the curve.
cv::Mat speedPlotImage(const Measures& measures, double fps, cv::Size size = cv::Size(640, 360));

// One arena of a plate picture, in video pixels.
struct PlateWell {
    cv::Rect rect;
    ArenaShape shape = ArenaShape::Rectangle;
    double distance_mm = 0.0;
};

// The arenas seen from above, over the background in grey (black, the frame's size, without one):
// each filled in its shape with the colour of its distance relative to the farthest (dark blue for
// none, yellow for the farthest), outlined in white and numbered from 1 in its middle; a colour bar
// right of the frame is labelled 0 and the largest distance in mm.
cv::Mat plateImage(const cv::Mat& background, cv::Size frame, const std::vector<PlateWell>& wells);

enum class PngStatus { Saved, EmptyImage, EncodeFailed, WriteFailed, RenameFailed };

// The PNG bytes of image, as savePng writes them; false (and no bytes) when it is empty or the
// encoder fails.
bool encodePng(const cv::Mat& image, std::string& bytes);

// Encodes image as PNG into "<path>.tmp-XXXXXX" beside path, then renames it into place; no
// partial file is ever left at path, and the temporary is removed on failure.
PngStatus savePng(const std::string& path, const cv::Mat& image);

}  // namespace velkor
