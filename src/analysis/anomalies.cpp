/*
 * Measures each usable frame against the run's median head-to-tail length and against the usable
 * frame before it, sorting doubtful frames into lists by kind. The median comes first because both
 * the length test and the movement tests scale with it. A caller can then take a reported swap
 * frame, get the end of its stretch from the merged list, and exchange the points over that
 * stretch in a copy.
 */
#include "analysis/anomalies.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace velkor {

namespace {

double distance(cv::Point a, cv::Point b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

// Takes a copy because nth_element reorders it; the caller still needs its lengths in step with
// its frames. With {4, 1, 3, 2} the upper middle is 3, the largest value left before it is 2, and
// the result is 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2.0;
}

}  // namespace

const std::vector<int>& AnomalyReport::frames(AnomalyKind kind) const {
    switch (kind) {
    case AnomalyKind::Jump: return jumps;
    case AnomalyKind::Length: return lengths;
    case AnomalyKind::Swap: return swaps;
    case AnomalyKind::Lost: return lost;
    }
    return all;
}

AnomalyReport findAnomalies(const FramePoints& heads, const FramePoints& tails,
                            const std::vector<int>& flagged, AnalysisRange range,
                            const AnomalyThresholds& thresholds) {
    AnomalyReport report;
    const std::set<int> flagged_set(flagged.begin(), flagged.end());
    for (int f : flagged_set)
        if (range.contains(f) && heads.count(f) && tails.count(f)) report.lost.push_back(f);

    const std::vector<int> frames = usableFrames(heads, tails, flagged, range);
    std::vector<double> lengths;
    lengths.reserve(frames.size());
    for (int f : frames) lengths.push_back(distance(heads.at(f), tails.at(f)));
    report.typical_length = median(lengths);
    const double typical = report.typical_length;

    // A run without usable frames has a median of 0 and stops here under the default limits.
    if (typical >= thresholds.min_length_px) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int f = frames[i];
            if (std::abs(lengths[i] - typical) > thresholds.length_tolerance * typical)
                report.lengths.push_back(f);
            if (i == 0) continue;
            const int p = frames[i - 1];
            const cv::Point h = heads.at(f), t = tails.at(f), ph = heads.at(p), pt = tails.at(p);
            const double straight = distance(h, ph) + distance(t, pt);
            // With a typical length of 20 px, a fish at rest whose points trade places has
            // straight = 40 and crossed = 0, which passes both default limits (at least 16, below
            // 20). Later frames compare with the already swapped one, so only the frame where the
            // exchange happens is reported.
            const double crossed = distance(h, pt) + distance(t, ph);
            if (straight >= thresholds.swap_min_lengths * typical &&
                crossed < thresholds.swap_ratio * straight) {
                report.swaps.push_back(f);
                continue;
            }
            // At a typical length of 20 px and the default limit, a head may move 20 px to the
            // next frame but 60 px across a gap of three.
            const double allowed = thresholds.max_jump_lengths * typical * (f - p);
            if (distance(h, ph) > allowed) report.jumps.push_back(f);
        }
    }

    std::set<int> all(report.lost.begin(), report.lost.end());
    all.insert(report.jumps.begin(), report.jumps.end());
    all.insert(report.lengths.begin(), report.lengths.end());
    all.insert(report.swaps.begin(), report.swaps.end());
    report.all.assign(all.begin(), all.end());
    return report;
}

int swapStretchEnd(const AnomalyReport& report, const std::vector<int>& flagged, int from,
                   int end_exclusive) {
    int end = end_exclusive;
    // Strictly after from, since from is normally a reported frame itself; the search relies on
    // all being ascending.
    const auto next = std::upper_bound(report.all.begin(), report.all.end(), from);
    if (next != report.all.end()) end = std::min(end, *next);
    for (int f : flagged)
        if (f > from) end = std::min(end, f);
    return end;
}

HeadTail swapHeadTail(const FramePoints& heads, const FramePoints& tails, int from, int to) {
    HeadTail out{heads, tails};
    // Reads the untouched inputs and writes the copy, so neither point is overwritten before it is
    // used.
    for (auto it = heads.lower_bound(from); it != heads.end() && it->first < to; ++it) {
        const auto t = tails.find(it->first);
        if (t == tails.end()) continue;
        out.heads[it->first] = t->second;
        out.tails[it->first] = it->second;
    }
    return out;
}

}  // namespace velkor
