#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// rows x cols equal cells of outer, numbered row by row from the top left (index 0 is arena 1).
// Cells are as wide as outer allows in whole pixels; the pixels left over stay outside every cell,
// at the right and bottom. Empty when outer cannot hold one pixel per cell.
std::vector<cv::Rect> gridCells(const cv::Rect& outer, int rows, int cols);

// The rows and columns of cells laid out row by row from the top left, as gridCells and the well
// finder give them (rows may be a little turned); 0 x 0 when they are not such a grid.
cv::Size gridOfCells(const std::vector<cv::Rect>& cells);

// One arena per cell with the shape given, each a copy of like's set-up (the movie's box, the
// real size of its rectangle in millimetres, the calibration) with the cell as its aquarium;
// their results start empty for a video of num_frames frames.
std::vector<Arena> arenasFor(const std::vector<cv::Rect>& cells, ArenaShape shape, const Arena& like,
                             int num_frames);

// The ROIs as they fall in arena n when each one counts relative to the arena holding its centre:
// moved, and scaled with the arena's size, from that arena to arena n. An ROI outside every
// arena stays where it is.
std::vector<cv::Rect> roisInArena(const std::vector<cv::Rect>& rois, const std::vector<Arena>& arenas, int n);

// Whether p (video pixels) lies in the arena's rectangle, and for a round arena inside its circle.
bool insideArena(const Arena& arena, cv::Point2d p);

// The index of the arena p lies in, or -1.
int arenaAt(const std::vector<Arena>& arenas, cv::Point2d p);

// 255 where the arena's shape covers a pixel of its rectangle, 0 elsewhere (the rectangle's size).
cv::Mat arenaShapeMask(const cv::Rect& rect, ArenaShape shape);

// "rect" or "circle", as files and options write the shape.
const char* arenaShapeName(ArenaShape shape);
bool parseArenaShape(const std::string& name, ArenaShape& shape);

}  // namespace velkor
