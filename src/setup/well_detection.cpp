#include "setup/well_detection.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {

constexpr double kDeg = CV_PI / 180.0;

// A bright region enclosed by darker ones: a well's floor, with whatever lies on it filled in.
struct Blob {
    cv::Point2d centre;
    double area = 0;  // of its outline, holes filled
    double fill = 0;  // area against its smallest turned rectangle's: pi/4 for a disc, 1 for a square
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The bright regions of grey after the light's slow changes across the plate are divided out:
// the light is the brightest floor nearby (a well is never far), smoothed.
std::vector<Blob> brightBlobs(const cv::Mat& grey) {
    cv::Mat small, light;
    const double scale = 0.25;
    cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    const int reach = std::max(3, static_cast<int>(std::max(small.cols, small.rows) / 6));
    cv::dilate(small, light, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach | 1, reach | 1)));
    cv::blur(light, light, cv::Size(reach | 1, reach | 1));
    cv::resize(light, light, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat f, l;
    grey.convertTo(f, CV_32F);
    light.convertTo(l, CV_32F);
    cv::Mat flat = f / cv::max(l, 1.0f) * 200.0f;
    cv::Mat flat8, bright;
    flat.convertTo(flat8, CV_8U);
    cv::threshold(flat8, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // A thin dark wall may be broken by blur or compression; one erosion keeps wells apart.
    cv::erode(bright, bright, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bright, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<Blob> blobs;
    const cv::Rect inside(1, 1, grey.cols - 2, grey.rows - 2);
    for (const std::vector<cv::Point>& c : contours) {
        const double area = cv::contourArea(c);
        if (area < 30) continue;
        const cv::Rect box = cv::boundingRect(c);
        // A region cut by the image's edge is no whole well.
        if ((box & inside) != box) continue;
        const cv::RotatedRect turned = cv::minAreaRect(c);
        const double side_ratio = turned.size.width / std::max(1.0f, turned.size.height);
        if (side_ratio < 0.75 || side_ratio > 1.0 / 0.75) continue;
        const cv::Moments m = cv::moments(c);
        if (m.m00 <= 0) continue;
        Blob b;
        b.centre = {m.m10 / m.m00, m.m01 / m.m00};
        b.area = area;
        b.fill = area / std::max(1.0, static_cast<double>(turned.size.area()));
        if (b.fill < 0.6) continue;
        blobs.push_back(b);
    }
    return blobs;
}

// The largest set of blobs of one size: those within a factor of 1.5 of the area most blobs share.
std::vector<Blob> alikeBlobs(const std::vector<Blob>& blobs) {
    std::vector<Blob> best;
    for (const Blob& seed : blobs) {
        std::vector<Blob> alike;
        for (const Blob& b : blobs)
            if (b.area <= seed.area * 1.5 && b.area >= seed.area / 1.5) alike.push_back(b);
        if (alike.size() > best.size() ||
            (alike.size() == best.size() && !best.empty() && seed.area > best.front().area))
            best = alike;
    }
    return best;
}

// Groups sorted coordinates where they jump by more than gap; returns each value's group.
std::vector<int> groupsOf(const std::vector<double>& values, double gap, int& count) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<int> group(values.size(), 0);
    count = values.empty() ? 0 : 1;
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (values[order[k]] - values[order[k - 1]] > gap) ++count;
        group[order[k]] = count - 1;
    }
    return group;
}

FoundWells failure(WellDetection status, std::string detail) {
    FoundWells w;
    w.status = status;
    w.detail = std::move(detail);
    return w;
}

FoundWells fitGrid(const std::vector<Blob>& wells, const WellHint& hint, cv::Point offset) {
    const std::size_t n = wells.size();
    // The pitch: the median distance to the nearest other well.
    std::vector<double> nearest;
    for (std::size_t i = 0; i < n; ++i) {
        double d = 1e18;
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) d = std::min(d, cv::norm(wells[i].centre - wells[j].centre));
        nearest.push_back(d);
    }
    const double pitch = n > 1 ? median(nearest) : 0;
    // The tilt: the direction from wells to their neighbours, folded into a quarter turn.
    std::vector<double> angles;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            const cv::Point2d d = wells[j].centre - wells[i].centre;
            const double len = cv::norm(d);
            if (i == j || len < 0.8 * pitch || len > 1.25 * pitch) continue;
            double a = std::atan2(d.y, d.x) / kDeg;
            a = std::fmod(a + 360.0 + 45.0, 90.0) - 45.0;
            angles.push_back(a);
        }
    const double tilt = median(angles);
    const double c = std::cos(tilt * kDeg), s = std::sin(tilt * kDeg);
    std::vector<double> us, vs;
    for (const Blob& b : wells) {
        us.push_back(c * b.centre.x + s * b.centre.y);
        vs.push_back(-s * b.centre.x + c * b.centre.y);
    }
    const double gap = n > 1 ? 0.5 * pitch : 1.0;
    int rows = 0, cols = 0;
    const std::vector<int> row = groupsOf(vs, gap, rows);
    const std::vector<int> col = groupsOf(us, gap, cols);
    // One well per place of the grid.
    std::vector<int> taken(static_cast<std::size_t>(rows * cols), 0);
    for (std::size_t i = 0; i < n; ++i)
        if (taken[static_cast<std::size_t>(row[i] * cols + col[i])]++)
            return failure(WellDetection::Irregular,
                           std::to_string(n) + " wells found, but they do not sit on rows and columns");
    if (hint.rows > 0 && hint.cols > 0 && (rows != hint.rows || cols != hint.cols))
        return failure(WellDetection::OtherGrid,
                       "found " + std::to_string(rows) + " x " + std::to_string(cols) + " wells, not the " +
                           std::to_string(hint.rows) + " x " + std::to_string(hint.cols) + " of the grid");
    // Most of the grid must have been seen: a few alike blobs far apart are no plate.
    if (static_cast<double>(n) < 0.75 * rows * cols)
        return failure(WellDetection::Irregular, "only " + std::to_string(n) + " of the " +
                                                     std::to_string(rows) + " x " + std::to_string(cols) +
                                                     " wells of a grid were seen");

    // Centre = origin + column x column_step + row x row_step, by least squares over the wells
    // seen; a lone row or column keeps the other step square to its own.
    cv::Mat A(static_cast<int>(n), 3, CV_64F), bx(static_cast<int>(n), 1, CV_64F),
        by(static_cast<int>(n), 1, CV_64F);
    for (std::size_t i = 0; i < n; ++i) {
        const int r = static_cast<int>(i);
        A.at<double>(r, 0) = 1;
        A.at<double>(r, 1) = col[i];
        A.at<double>(r, 2) = row[i];
        bx.at<double>(r) = wells[i].centre.x;
        by.at<double>(r) = wells[i].centre.y;
    }
    cv::Point2d origin, column_step, row_step;
    if (n == 1) {
        origin = wells[0].centre;
    } else {
        int used = 3;
        cv::Mat design = A;
        if (rows == 1 || cols == 1) {
            design = A.colRange(0, 2).clone();
            if (rows > 1) A.col(2).copyTo(design.col(1));
            used = 2;
        }
        cv::Mat px, py;
        cv::solve(design, bx, px, cv::DECOMP_SVD);
        cv::solve(design, by, py, cv::DECOMP_SVD);
        origin = {px.at<double>(0), py.at<double>(0)};
        if (used == 3) {
            column_step = {px.at<double>(1), py.at<double>(1)};
            row_step = {px.at<double>(2), py.at<double>(2)};
        } else if (cols > 1) {
            column_step = {px.at<double>(1), py.at<double>(1)};
            row_step = {-column_step.y, column_step.x};
        } else {
            row_step = {px.at<double>(1), py.at<double>(1)};
            column_step = {row_step.y, -row_step.x};
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d fitted = origin + column_step * col[i] + row_step * row[i];
        if (n > 1 && cv::norm(fitted - wells[i].centre) > 0.2 * pitch)
            return failure(WellDetection::Irregular,
                           std::to_string(n) + " wells found, but they do not sit on rows and columns");
    }

    std::vector<double> areas, fills;
    for (const Blob& b : wells) {
        areas.push_back(b.area);
        fills.push_back(b.fill);
    }
    FoundWells found;
    found.status = WellDetection::Found;
    found.rows = rows;
    found.cols = cols;
    found.seen = static_cast<int>(n);
    found.tilt_deg = tilt;
    found.column_step = column_step;
    found.row_step = row_step;
    // Discs fill pi/4 of their box, squares all of it.
    found.shape = median(fills) < 0.89 ? ArenaShape::Circle : ArenaShape::Rectangle;
    const double area = median(areas);
    // The floor found ends inside the wall's dark edge; the square takes in the edge, where a
    // larva may lie, and a pixel of the erosion.
    const double half =
        (found.shape == ArenaShape::Circle ? std::sqrt(area / CV_PI) : std::sqrt(area) / 2) + 4.0;
    const int h = static_cast<int>(std::lround(half));
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            const cv::Point2d centre = origin + column_step * k + row_step * r + cv::Point2d(offset);
            found.centres.push_back(centre);
            found.wells.emplace_back(static_cast<int>(std::lround(centre.x)) - h,
                                     static_cast<int>(std::lround(centre.y)) - h, 2 * h + 1, 2 * h + 1);
        }
    return found;
}

FoundWells detectOn(const cv::Mat& grey, const WellHint& hint, cv::Point offset) {
    const std::vector<Blob> blobs = alikeBlobs(brightBlobs(grey));
    if (blobs.empty()) return failure(WellDetection::NoWells, "no well found");
    const int expected = hint.rows > 0 && hint.cols > 0 ? hint.rows * hint.cols : 0;
    if (expected == 1 || (expected == 0 && blobs.size() == 1)) {
        // One arena: the largest bright region alone.
        const Blob largest = *std::max_element(blobs.begin(), blobs.end(),
                                               [](const Blob& a, const Blob& b) { return a.area < b.area; });
        return fitGrid({largest}, hint, offset);
    }
    return fitGrid(blobs, hint, offset);
}

}  // namespace

FoundWells detectWells(const cv::Mat& background, const WellHint& hint) {
    if (background.empty() || background.type() != CV_8UC1)
        return failure(WellDetection::NoBackground, "no background image");
    const cv::Rect image(0, 0, background.cols, background.rows);
    const cv::Rect within = hint.within.empty() ? image : (hint.within & image);
    if (within.width < 8 || within.height < 8) return failure(WellDetection::NoWells, "no well found");
    const cv::Mat part = background(within);
    FoundWells found = detectOn(part, hint, within.tl());
    if (found.status == WellDetection::Found) return found;
    // Lit from the side, a well's floor is dark and its walls bright.
    FoundWells negated = detectOn(~part, hint, within.tl());
    if (negated.status == WellDetection::Found) return negated;
    return found;
}

}  // namespace velkor
