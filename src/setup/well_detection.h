#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// What is known of the plate before its wells are looked for.
struct WellHint {
    int rows = 0, cols = 0;  // the plate's grid when known (both above 0), else any
    cv::Rect within;         // where to look (empty: the whole image)
};

enum class WellDetection {
    Found,
    NoBackground,  // no image to look at
    NoWells,       // nothing that looks like a set of alike wells
    Irregular,     // wells found, but they do not sit on rows and columns
    OtherGrid,     // wells on a grid other than the hint's
};

// The wells of a plate found on its background image: their squares, numbered row by row from the
// top left, and the grid they were fitted to.
struct FoundWells {
    WellDetection status = WellDetection::NoWells;
    std::vector<cv::Rect> wells;       // the square around each well's wall, with a small margin
    std::vector<cv::Point2d> centres;  // each well's fitted centre
    ArenaShape shape = ArenaShape::Circle;
    int rows = 0, cols = 0;
    cv::Point2d column_step, row_step;  // from one well to the next along a row, and down a column
    double tilt_deg = 0;                // the rows' turn against the image's x axis
    int seen = 0;                       // wells seen in the image; the others were placed by the grid
    std::string detail;                 // in English, what was found when it is not Found
};

// Finds the wells on a background (8-bit grey): the bright floors that a darker wall or plastic
// encloses, of one size and shape, fitted to rows and columns of one pitch and a small tilt. A
// well the image hides (a bubble, a shadow) is placed by the grid when most of its row and column
// were seen. Looks at the negated image as well, for plates lit from the side.
FoundWells detectWells(const cv::Mat& background, const WellHint& hint = WellHint());

}  // namespace velkor
