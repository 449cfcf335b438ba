#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <set>

#include "workset/tracking_session.h"

namespace velkor {

// The per-frame results that corrections change, plus the set of frames corrected by hand
// (a swap or a click), which the tail smoother leaves alone.
struct CorrectedResults {
    TrackResults& results;
    std::set<int>& corrected;
};

// The last corrections, each kept as the frames it changed with their values before it, so that
// an undo costs only what the correction touched. Lost frames and the error list are not
// corrections and are never restored.
class CorrectionHistory {
public:
    static constexpr std::size_t kDefaultCapacity = 50;

    explicit CorrectionHistory(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Records the change from before to after in the results of arena (an index among the
    // session's arenas); a change that touches no frame is not recorded. The oldest entry is
    // dropped beyond the capacity.
    void record(const TrackResults& before, const std::set<int>& corrected_before, const TrackResults& after,
                const std::set<int>& corrected_after, int arena = 0);

    // The arena whose results the next undo puts back; -1 when there is nothing to undo.
    int lastArena() const { return entries_.empty() ? -1 : entries_.back().arena; }

    // Puts the frames of the last recorded correction back as they were before it and forgets
    // it; false when there is nothing to undo.
    bool undo(CorrectedResults target);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // One frame's values in the containers a correction may change.
    struct FrameState {
        bool has_head = false, has_tail = false;
        cv::Point head, tail;
        bool head_marked = false, tail_marked = false, corrected = false;
        bool operator==(const FrameState&) const = default;
    };

private:
    struct Entry {
        int arena = 0;
        std::map<int, FrameState> frames;
    };
    std::size_t capacity_;
    std::deque<Entry> entries_;
};

}  // namespace velkor
