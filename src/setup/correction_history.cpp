#include "setup/correction_history.h"

#include <type_traits>

namespace velkor {

namespace {

using FrameState = CorrectionHistory::FrameState;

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

template <class Container>
void addFrames(std::set<int>& frames, const Container& c) {
    for (const auto& item : c) {
        if constexpr (std::is_same_v<typename Container::value_type, int>)
            frames.insert(item);
        else
            frames.insert(item.first);
    }
}

}  // namespace

void CorrectionHistory::record(const TrackResults& before, const std::set<int>& corrected_before,
                               const TrackResults& after, const std::set<int>& corrected_after, int arena) {
    if (capacity_ == 0) return;
    std::set<int> frames;
    for (const TrackResults* r : {&before, &after}) {
        addFrames(frames, r->heads);
        addFrames(frames, r->tails);
        addFrames(frames, r->head_marked);
        addFrames(frames, r->tail_marked);
    }
    addFrames(frames, corrected_before);
    addFrames(frames, corrected_after);

    Entry entry;
    entry.arena = arena;
    for (int f : frames) {
        const FrameState old_state = stateOf(before, corrected_before, f);
        if (!(old_state == stateOf(after, corrected_after, f))) entry.frames.emplace(f, old_state);
    }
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
