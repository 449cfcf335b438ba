/*
 * Keeps a bounded stack of corrections as sparse differences between two states of the tracking
 * results. record compares both states frame by frame and stores the old values of the frames that
 * differ; undo writes the newest entry back into the caller's containers and drops it. The target
 * is not checked against the arena of the entry, so lastArena has to be asked before undo to pass
 * the right results. Nothing is kept for a redo.
 */
#include "setup/correction_history.h"

#include <algorithm>
#include <limits>

namespace velkor {

namespace {

using FrameState = CorrectionHistory::FrameState;

// A frame without an entry keeps the default point, so two absent states compare equal and are not
// taken for a change.
FrameState stateOf(const TrackResults& r, const std::set<int>& corrected, int f) {
    FrameState s;
    if (const auto h = r.heads.find(f); h != r.heads.end()) {
        s.has_head = true;
        s.head = h->second;
    }
    if (const auto t = r.tails.find(f); t != r.tails.end()) {
        s.has_tail = true;
        s.tail = t->second;
    }
    s.head_marked = r.head_marked.count(f) != 0;
    s.tail_marked = r.tail_marked.count(f) != 0;
    s.corrected = corrected.count(f) != 0;
    return s;
}

template <class Frames>
void setMember(Frames& set, int f, bool member) {
    if (member)
        set.insert(f);
    else
        set.erase(f);
}

// Erasing matters as much as writing: if a click gave frame 7 its first head, the old state has
// has_head false and the undo removes the entry instead of leaving a default point.
void restore(TrackResults& r, std::set<int>& corrected, int f, const FrameState& s) {
    if (s.has_head)
        r.heads[f] = s.head;
    else
        r.heads.erase(f);
    if (s.has_tail)
        r.tails[f] = s.tail;
    else
        r.tails.erase(f);
    setMember(r.head_marked, f, s.head_marked);
    setMember(r.tail_marked, f, s.tail_marked);
    setMember(corrected, f, s.corrected);
}

// Sets hold plain frame numbers and maps hold pairs; these two overloads let widen read either
// kind.
int frameOf(int frame) { return frame; }
template <class Entry>
int frameOf(const Entry& entry) {
    return entry.first;
}

// Widens [first, last] to hold every frame of frames (ordered, first to last).
template <class Frames>
void widen(long long& first, long long& last, const Frames& frames) {
    if (frames.empty()) return;
    first = std::min<long long>(first, frameOf(*frames.begin()));
    last = std::max<long long>(last, frameOf(*frames.rbegin()));
}

}  // namespace

void CorrectionHistory::record(const TrackResults& before, const std::set<int>& corrected_before,
                               const TrackResults& after, const std::set<int>& corrected_after, int arena) {
    if (capacity_ == 0) return;
    // Results are stored per frame, so a walk over their span looks each frame up in constant time.
    long long first = std::numeric_limits<long long>::max(), last = std::numeric_limits<long long>::min();
    for (const TrackResults* r : {&before, &after}) {
        widen(first, last, r->heads);
        widen(first, last, r->tails);
        widen(first, last, r->head_marked);
        widen(first, last, r->tail_marked);
    }
    widen(first, last, corrected_before);
    widen(first, last, corrected_after);

    Entry entry;
    entry.arena = arena;
    // With every container empty, first stays above last and the loop does not run. The 64-bit
    // counter can pass the largest int, so the loop also ends when that is the last frame.
    for (long long frame = first; frame <= last; ++frame) {
        const int f = static_cast<int>(frame);
        const FrameState old_state = stateOf(before, corrected_before, f);
        if (!(old_state == stateOf(after, corrected_after, f))) entry.frames.emplace(f, old_state);
    }
    // A change without effect must not use up an undo step or push out an older entry.
    if (entry.frames.empty()) return;
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity_) entries_.pop_front();
}

bool CorrectionHistory::undo(CorrectedResults target) {
    if (entries_.empty()) return false;
    for (const auto& [f, state] : entries_.back().frames) restore(target.results, target.corrected, f, state);
    entries_.pop_back();
    return true;
}

}  // namespace velkor
