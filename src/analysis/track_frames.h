#pragma once

#include <set>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/frame_points.h"

namespace velkor {

// An inclusive span of frames; empty when last < first.
struct AnalysisRange {
    int first = 0;
    int last = -1;
    bool contains(int f) const { return f >= first && f <= last; }
    int size() const { return last >= first ? last - first + 1 : 0; }
};

// The frames of range that have both a head and a tail and were not flagged as lost, ascending.
std::vector<int> usableFrames(const FramePoints& heads, const FramePoints& tails,
                              const std::vector<int>& flagged, AnalysisRange range);

}  // namespace velkor
