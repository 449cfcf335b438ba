/*
 * Smooths a track of tail points by cutting it into unbroken runs of frames and estimating each
 * point of a run from a short window around it. smoothTails collects the runs and hands them to
 * smoothStretch, which fits a line to the window with fitLine and starts two holt passes on that
 * line, one from either end. Readings come from the input map and results go to a copy, so no
 * smoothed point feeds into a later estimate.
 */
#include "analysis/smoothing.h"

#include <algorithm>

namespace velkor {

namespace {

// Least-squares line through (i, values[i]) for i in [a, b]: value at a and slope per frame.
void fitLine(const std::vector<cv::Point2d>& values, int a, int b, cv::Point2d& at_a, cv::Point2d& slope) {
    const int n = b - a + 1;
    if (n < 2) {
        at_a = values[static_cast<std::size_t>(a)];
        slope = {0.0, 0.0};
        return;
    }
    double sx = 0, sxx = 0;
    cv::Point2d sy(0, 0), sxy(0, 0);
    for (int i = a; i <= b; ++i) {
        const double x = i - a;
        const cv::Point2d& y = values[static_cast<std::size_t>(i)];
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += y * x;
    }
    // With two or more points denom stays positive: x = 0, 1, 2 gives sx = 3, sxx = 5 and 3 * 5 -
    // 3 * 3 = 6. A single point would give 0, hence the early return above.
    const double denom = n * sxx - sx * sx;
    slope = (sxy * n - sy * sx) * (1.0 / denom);
    at_a = (sy - slope * sx) * (1.0 / n);
}

// Holt's smoother over values[from], values[from + step], ... up to values[to], started on
// the given level and trend at from; returns the level at to.
cv::Point2d holt(const std::vector<cv::Point2d>& values, int from, int to, int step, cv::Point2d level,
                 cv::Point2d trend, const SmoothingParams& p) {
    for (int i = from + step; step > 0 ? i <= to : i >= to; i += step) {
        const cv::Point2d previous = level;
        level = values[static_cast<std::size_t>(i)] * p.alpha + (previous + trend) * (1.0 - p.alpha);
        trend = (level - previous) * p.beta + trend * (1.0 - p.beta);
    }
    return level;
}

void smoothStretch(const std::vector<int>& frames, FramePoints& out, const FramePoints& tails,
                   const SmoothingParams& p) {
    const int n = static_cast<int>(frames.size());
    if (n < 3) return;
    std::vector<cv::Point2d> values;
    values.reserve(frames.size());
    for (int f : frames) values.emplace_back(tails.at(f));
    const int length = std::min(std::max(1, p.seq_length), n);
    for (int i = 0; i < n; ++i) {
        // The clamp moves the window at the ends: with n = 20 and length = 11, i = 2 gives frames
        // 0 to 10 and i = 18 gives 9 to 19.
        const int a = std::clamp(i - length / 2, 0, n - length);
        const int b = a + length - 1;
        cv::Point2d start, slope;
        fitLine(values, a, b, start, slope);
        const cv::Point2d forward = holt(values, a, i, 1, start, slope, p);
        // Going back in time the trend changes sign, and the pass starts on the line's value at b,
        // which lies b - a frames after start.
        const cv::Point2d backward = holt(values, b, i, -1, start + slope * (b - a), -slope, p);
        const cv::Point2d mean = (forward + backward) * 0.5;
        out[frames[static_cast<std::size_t>(i)]] = cv::Point(cvRound(mean.x), cvRound(mean.y));
    }
}

}  // namespace

FramePoints smoothTails(const FramePoints& tails, const std::set<int>& marked,
                        const std::vector<int>& flagged, AnalysisRange range, const SmoothingParams& p) {
    FramePoints out = tails;
    const std::set<int> lost(flagged.begin(), flagged.end());
    std::vector<int> stretch;
    auto flush = [&] {
        smoothStretch(stretch, out, tails, p);
        stretch.clear();
    };
    for (auto it = tails.lower_bound(range.first); it != tails.end() && it->first <= range.last; ++it) {
        const int f = it->first;
        if (marked.count(f) || lost.count(f)) {
            flush();
            continue;
        }
        // A missing frame ends the stretch because fitLine and holt take neighbours in values to
        // be exactly one frame apart.
        if (!stretch.empty() && stretch.back() != f - 1) flush();
        stretch.push_back(f);
    }
    flush();
    return out;
}

}  // namespace velkor
