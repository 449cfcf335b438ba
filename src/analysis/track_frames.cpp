/*
 * Walks the heads in ascending frame order from the range's first frame through its last, skipping
 * those in the flagged set or without a tail entry.
 */
#include "analysis/track_frames.h"

namespace velkor {

std::vector<int> usableFrames(const FramePoints& heads, const FramePoints& tails,
                              const std::vector<int>& flagged, AnalysisRange range) {
    const std::set<int> lost(flagged.begin(), flagged.end());
    std::vector<int> frames;
    for (auto it = heads.lower_bound(range.first); it != heads.end() && it->first <= range.last; ++it) {
        if (lost.count(it->first) || !tails.count(it->first)) continue;
        frames.push_back(it->first);
    }
    return frames;
}

}  // namespace velkor
