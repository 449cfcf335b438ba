/*
 * Lays out arenas over the video and answers which arena a point belongs to. Cells, from gridCells
 * or elsewhere, become arenas in arenasFor, and arenaAt and roisInArena then look points up in
 * them. insideArena holds the test of the shape, and the circle's mask is drawn through it too, so
 * that mask and lookup agree at every whole pixel.
 */
#include "workset/arena_layout.h"

#include <opencv2/imgproc.hpp>

namespace velkor {

std::vector<cv::Rect> gridCells(const cv::Rect& outer, int rows, int cols) {
    std::vector<cv::Rect> cells;
    if (rows < 1 || cols < 1) return cells;
    // Integer division drops the remainder: 100 pixels in 3 columns give cells 33 wide that end at
    // 99.
    const int w = outer.width / cols, h = outer.height / rows;
    if (w < 1 || h < 1) return cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cells.emplace_back(outer.x + c * w, outer.y + r * h, w, h);
    return cells;
}

cv::Size gridOfCells(const std::vector<cv::Rect>& cells) {
    if (cells.empty()) return {0, 0};
    // A row ends where the next cell starts left of the one before it.
    std::size_t cols = 1;
    while (cols < cells.size() && cells[cols].x > cells[cols - 1].x) ++cols;
    // The first row sets the width for all, so an incomplete last row fails: 7 cells with 3 in the
    // first row leave 1 over.
    if (cells.size() % cols != 0) return {0, 0};
    const std::size_t rows = cells.size() / cols;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            const cv::Rect& cell = cells[r * cols + c];
            // Each cell sits right of the one before it in its row and below the one above it.
            if (c > 0 && cell.x <= cells[r * cols + c - 1].x) return {0, 0};
            // Half a cell height of slack lets turned rows pass: under a cell at y 10 with height
            // 40, this one may start at 30 or lower down.
            if (r > 0 && cell.y < cells[(r - 1) * cols + c].y + cells[(r - 1) * cols + c].height / 2)
                return {0, 0};
        }
    return {static_cast<int>(cols), static_cast<int>(rows)};
}

std::vector<Arena> arenasFor(const std::vector<cv::Rect>& cells, ArenaShape shape, const Arena& like,
                             int num_frames) {
    std::vector<Arena> arenas;
    for (const cv::Rect& cell : cells) {
        Arena a;
        a.aquarium = like.aquarium;
        a.aquarium.aquabox = cell;
        a.aquarium.box_area_set = true;
        a.shape = shape;
        a.calibration = like.calibration;
        a.results = TrackResults::empty(num_frames);
        arenas.push_back(a);
    }
    return arenas;
}

std::vector<cv::Rect> roisInArena(const std::vector<cv::Rect>& rois, const std::vector<Arena>& arenas,
                                  int n) {
    std::vector<cv::Rect> out;
    // n must index an existing arena; unlike k below, it is not checked.
    const cv::Rect& to = arenas[static_cast<std::size_t>(n)].aquarium.aquabox;
    for (const cv::Rect& roi : rois) {
        const int k = arenaAt(arenas, cv::Point2d(roi.x + roi.width / 2.0, roi.y + roi.height / 2.0));
        if (k < 0 || k == n) {
            out.push_back(roi);
            continue;
        }
        const cv::Rect& from = arenas[static_cast<std::size_t>(k)].aquarium.aquabox;
        // The divisors cannot be zero, since insideArena accepts no point in a rectangle without
        // width or height. From an arena at x 0, width 100, to one at x 300, width 200, sx is 2
        // and an ROI at x 10, width 20, lands at x 320, width 40.
        const double sx = double(to.width) / from.width, sy = double(to.height) / from.height;
        out.emplace_back(to.x + cvRound((roi.x - from.x) * sx), to.y + cvRound((roi.y - from.y) * sy),
                         cvRound(roi.width * sx), cvRound(roi.height * sy));
    }
    return out;
}

bool insideArena(const Arena& arena, cv::Point2d p) {
    const cv::Rect& r = arena.aquarium.aquabox;
    // The right and bottom edges are excluded, so a point on the border of two adjoining cells
    // belongs to one of them. This also keeps rx and ry above zero for the divisions below.
    if (p.x < r.x || p.y < r.y || p.x >= r.x + r.width || p.y >= r.y + r.height) return false;
    if (arena.shape == ArenaShape::Rectangle) return true;
    // Pixel centres, as the mask draws them.
    const double rx = r.width / 2.0, ry = r.height / 2.0;
    // Each axis is divided by its own half length, so a rectangle that is not square holds an
    // ellipse. With width 4 at x 0, pixels 0 and 3 give dx -0.75 and 0.75, the same distance from
    // the centre.
    const double dx = (p.x + 0.5 - r.x - rx) / rx, dy = (p.y + 0.5 - r.y - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

int arenaAt(const std::vector<Arena>& arenas, cv::Point2d p) {
    // Where arenas overlap, the lowest index wins.
    for (std::size_t n = 0; n < arenas.size(); ++n)
        if (insideArena(arenas[n], p)) return static_cast<int>(n);
    return -1;
}

cv::Mat arenaShapeMask(const cv::Rect& rect, ArenaShape shape) {
    if (shape == ArenaShape::Rectangle) return cv::Mat(rect.size(), CV_8UC1, cv::Scalar(255));
    cv::Mat mask = cv::Mat::zeros(rect.size(), CV_8UC1);
    Arena a;
    // The rectangle moves to the origin so that mask coordinates can be tested directly; the mask
    // depends on the size alone.
    a.aquarium.aquabox = cv::Rect(cv::Point(), rect.size());
    a.shape = shape;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            if (insideArena(a, cv::Point2d(x, y))) mask.at<uchar>(y, x) = 255;
    return mask;
}

const char* arenaShapeName(ArenaShape shape) { return shape == ArenaShape::Circle ? "circle" : "rect"; }

// The match is case-sensitive, and shape keeps its value when the name is unknown.
bool parseArenaShape(const std::string& name, ArenaShape& shape) {
    if (name == "rect")
        shape = ArenaShape::Rectangle;
    else if (name == "circle")
        shape = ArenaShape::Circle;
    else
        return false;
    return true;
}

}  // namespace velkor
