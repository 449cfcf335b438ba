/*
 * Finds the fish's body in a frame and draws an evenly spaced line of points through it from head
 * to tail. The mask is grown from pixels near the head that differ from the background. The
 * midline step then takes such a mask, measures each body pixel's distance to the edge, searches
 * for the cheapest path between the two ends, smooths it and resamples it. Whenever a stage cannot
 * go on, the straight line from head to tail stands as the result. No state is kept between calls,
 * and the curvature is computed from the finished points alone.
 */
#include "analysis/joints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include <opencv2/imgproc.hpp>

#include "tracking/tail_trace.h"

namespace velkor {

namespace {

// Needs a count of at least 2, as the step divides by count - 1; midlineJoints checks this first.
// With 7 points from x = 0 to x = 12 they lie 2 pixels apart, both ends included.
std::vector<cv::Point2d> straightJoints(cv::Point head, cv::Point tail, int count) {
    std::vector<cv::Point2d> points;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / (count - 1);
        points.emplace_back(head.x + (tail.x - head.x) * t, head.y + (tail.y - head.y) * t);
    }
    return points;
}

// The mask pixel of box nearest to p (p itself when it is on the mask), or (-1, -1).
cv::Point nearestOnMask(const cv::Mat& box_mask, cv::Point p) {
    // The bounds come first because p may lie outside the box when the given head or tail is off
    // the frame.
    if (p.x >= 0 && p.y >= 0 && p.x < box_mask.cols && p.y < box_mask.rows && box_mask.at<uchar>(p) != 0)
        return p;
    cv::Point best(-1, -1);
    long best_d = std::numeric_limits<long>::max();
    for (int y = 0; y < box_mask.rows; ++y) {
        const uchar* row = box_mask.ptr<uchar>(y);
        for (int x = 0; x < box_mask.cols; ++x) {
            if (!row[x]) continue;
            const long d = long(x - p.x) * (x - p.x) + long(y - p.y) * (y - p.y);
            // The strict comparison keeps the first of equally near pixels in row order, so the
            // result is repeatable.
            if (d < best_d) {
                best_d = d;
                best = {x, y};
            }
        }
    }
    return best;
}

// Cheapest 8-connected path inside the mask from a to b with a step cost of length / d², d being
// the distance to the nearest background pixel; empty when b cannot be reached.
std::vector<cv::Point> ridgePath(const cv::Mat& box_mask, const cv::Mat& dist, cv::Point a, cv::Point b) {
    // Dijkstra's search over pixels numbered y * w + x. A straight step onto a pixel 1 from the
    // edge costs 1, onto one 4 from the edge 1/16, so the path accepts a longer way through the
    // thick middle rather than cut a bend along the edge.
    const int w = box_mask.cols, h = box_mask.rows;
    std::vector<double> cost(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                             std::numeric_limits<double>::infinity());
    std::vector<int> from(cost.size(), -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const int start = a.y * w + a.x, goal = b.y * w + b.x;
    cost[static_cast<std::size_t>(start)] = 0.0;
    open.emplace(0.0, start);
    // The four straight steps must stay ahead of the four diagonal ones: the step length is chosen
    // by k < 4.
    static const int dx[] = {1, -1, 0, 0, 1, 1, -1, -1};
    static const int dy[] = {0, 0, 1, -1, 1, -1, 1, -1};
    while (!open.empty()) {
        const auto [c, i] = open.top();
        open.pop();
        // A pixel is queued again each time its cost falls, so older, dearer entries remain in the
        // queue and are passed over here.
        if (c > cost[static_cast<std::size_t>(i)]) continue;
        // Step costs are positive, so the goal's cost is final once it is taken from the queue.
        if (i == goal) break;
        const int x = i % w, y = i / w;
        for (int k = 0; k < 8; ++k) {
            const int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !box_mask.at<uchar>(ny, nx)) continue;
            // The floor of half a pixel keeps the division by d * d finite and caps a straight
            // step's cost at 4.
            const double d = std::max(0.5f, dist.at<float>(ny, nx));
            const double step = (k < 4 ? 1.0 : M_SQRT2) / (d * d);
            const int j = ny * w + nx;
            if (c + step < cost[static_cast<std::size_t>(j)]) {
                cost[static_cast<std::size_t>(j)] = c + step;
                from[static_cast<std::size_t>(j)] = i;
                open.emplace(c + step, j);
            }
        }
    }
    std::vector<cv::Point> path;
    // A goal without a predecessor was never reached, unless it is the start itself, which gives a
    // path of one pixel.
    if (from[static_cast<std::size_t>(goal)] < 0 && goal != start) return path;
    for (int i = goal; i >= 0; i = (i == start ? -1 : from[static_cast<std::size_t>(i)]))
        path.emplace_back(i % w, i / w);
    std::reverse(path.begin(), path.end());
    return path;
}

// The polyline head, path..., tail smoothed with a moving average over half a joint spacing (2 to 4
// pixels each side, which irons out the pixel staircase but not a bend), then count points at equal
// arc lengths along it.
std::vector<cv::Point2d> resample(const std::vector<cv::Point2d>& line, int count) {
    const int n = static_cast<int>(line.size());
    // For 7 joints and a line of 72 points, 72 / 24 gives 3 pixels each side, an average over 7
    // points.
    const int half = std::clamp(n / (4 * (count - 1)), 2, 4);
    std::vector<cv::Point2d> smooth(line.size());
    for (int i = 0; i < n; ++i) {
        // The window shrinks evenly towards the ends and is a single point at the first and last,
        // so the given head and tail are not pulled inwards.
        const int r = std::min({half, i, n - 1 - i});
        cv::Point2d sum(0, 0);
        for (int k = i - r; k <= i + r; ++k) sum += line[static_cast<std::size_t>(k)];
        smooth[static_cast<std::size_t>(i)] = sum * (1.0 / (2 * r + 1));
    }
    return equalArcPoints(smooth, count);
}

}  // namespace

Joints midlineJoints(const cv::Mat& mask, cv::Point head, cv::Point tail, int count) {
    Joints out;
    if (count < kMinJoints || count > kMaxJoints) return out;
    // The straight line is filled in before the search, so each early return below hands back
    // usable points with the matching status.
    out.status = JointsStatus::StraightLine;
    out.points = straightJoints(head, tail, count);
    if (mask.empty() || mask.type() != CV_8UC1 || head == tail) return out;

    const cv::Rect frame(0, 0, mask.cols, mask.rows);
    cv::Rect box = cv::boundingRect(mask);
    if (box.empty()) return out;
    // The box is widened to hold the head and tail when they lie off the mask, then cut to the
    // frame so that the view into the mask stays valid.
    box = (box | cv::Rect(head, cv::Size(1, 1)) | cv::Rect(tail, cv::Size(1, 1))) & frame;
    cv::Mat box_mask = mask(box) != 0;
    const cv::Point a = nearestOnMask(box_mask, head - box.tl());
    const cv::Point b = nearestOnMask(box_mask, tail - box.tl());
    if (a.x < 0 || b.x < 0) return out;
    cv::Mat padded;
    // The body usually touches the sides of its own box. The added ring of background makes those
    // sides count as edge; without it the distances there would be too large and the path would be
    // drawn to them.
    cv::copyMakeBorder(box_mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, 0);
    cv::Mat dist;
    cv::distanceTransform(padded, dist, cv::DIST_L2, cv::DIST_MASK_5);
    // Cuts the ring off again so that dist and box_mask share the same pixel coordinates.
    dist = dist(cv::Rect(1, 1, box.width, box.height));
    const std::vector<cv::Point> path = ridgePath(box_mask, dist, a, b);
    if (path.empty()) return out;

    std::vector<cv::Point2d> line;
    line.reserve(path.size() + 2);
    // The given points stay the ends of the line even when the path starts or stops at the nearest
    // mask pixel instead. The path is in box coordinates and is moved back to the frame's.
    line.emplace_back(head);
    for (const cv::Point& p : path) line.emplace_back(p + box.tl());
    line.emplace_back(tail);
    out.points = resample(line, count);
    out.status = JointsStatus::Midline;
    return out;
}

double bodyCurvatureDegrees(const std::vector<cv::Point2d>& joints) {
    double total = 0.0;
    for (std::size_t i = 2; i < joints.size(); ++i) {
        // atan2 of the cross and dot products gives the turn without normalising the segments: (1,
        // 0) followed by (0, 1) gives 90 degrees. A segment without length has no direction, so
        // its turns are left out.
        const cv::Point2d u = joints[i - 1] - joints[i - 2], v = joints[i] - joints[i - 1];
        if (cv::norm(u) == 0.0 || cv::norm(v) == 0.0) continue;
        total += std::abs(std::atan2(u.x * v.y - u.y * v.x, u.dot(v)));
    }
    return total * 180.0 / M_PI;
}

cv::Mat bodyMask(const cv::Mat& grey, const cv::Mat& background, int threshold, cv::Point head, int reach) {
    cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8UC1);
    if (grey.empty() || grey.type() != CV_8UC1 || background.size() != grey.size() ||
        background.type() != CV_8UC1)
        return mask;
    // Grows each region that reaches the head's disc straight from the two images, so the work
    // follows the fish's size rather than the frame's.
    const int w = grey.cols, h = grey.rows;
    // The difference is absolute, so a fish darker or brighter than the background is found; a
    // difference equal to the threshold is still background.
    auto foreground = [&](int x, int y) {
        return std::abs(int(grey.ptr<uchar>(y)[x]) - int(background.ptr<uchar>(y)[x])) > threshold;
    };
    std::vector<int> region, best;
    std::vector<unsigned char> seen;
    auto seenAt = [&](int x, int y) -> unsigned char& {
        // The map of visited pixels is allocated at the first foreground pixel, so a frame with
        // nothing near the head does not pay for it.
        if (seen.empty()) seen.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        return seen[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    const cv::Rect near =
        cv::Rect(head.x - reach, head.y - reach, 2 * reach + 1, 2 * reach + 1) & cv::Rect(0, 0, w, h);
    for (int y = near.y; y < near.y + near.height; ++y)
        for (int x = near.x; x < near.x + near.width; ++x) {
            const int dxh = x - head.x, dyh = y - head.y;
            // The disc includes its rim: with a reach of 6, the offset (4, 4) gives 32 and is
            // inside, (5, 4) gives 41 and is not. Only the seeds are bound to the disc; a region
            // grows beyond it as far as it is connected.
            if (dxh * dxh + dyh * dyh > reach * reach || !foreground(x, y) || seenAt(x, y)) continue;
            region.clear();
            region.push_back(y * w + x);
            seenAt(x, y) = 1;
            // The region is its own queue. It grows during the loop, so it is walked by index;
            // iterators would not survive a reallocation.
            for (std::size_t k = 0; k < region.size(); ++k) {
                const int cx = region[k] % w, cy = region[k] / w;
                for (int ny = std::max(0, cy - 1); ny <= std::min(h - 1, cy + 1); ++ny)
                    for (int nx = std::max(0, cx - 1); nx <= std::min(w - 1, cx + 1); ++nx) {
                        unsigned char& s = seenAt(nx, ny);
                        if (s || !foreground(nx, ny)) continue;
                        s = 1;
                        region.push_back(ny * w + nx);
                    }
            }
            // Of regions of equal size the first found is kept. The swap avoids a copy, and the
            // old content is cleared before the next region.
            if (region.size() > best.size()) best.swap(region);
        }
    for (int i : best)
        mask.data[static_cast<std::size_t>(i / w) * mask.step + static_cast<std::size_t>(i % w)] = 255;
    return mask;
}

}  // namespace velkor
