/*
 * Grows a span of 64-bit words to take in new frames, searches it for present ones and compares
 * two spans. cover makes room only; the containers set the bit afterwards. next and previous pass
 * over empty words whole and drive the containers' iterators.
 */
#include "workset/frame_set.h"

#include <algorithm>
#include <bit>

namespace velkor {

namespace {

using Slot = FrameBits::Slot;

// The multiple of 64 at or below frame, for negative frames too.
long long wordStart(long long frame) {
    // The % operator keeps the sign of a negative frame, hence the second round: -1 gives rest 63
    // and so the start -64.
    const long long rest = ((frame % FrameBits::kWordBits) + FrameBits::kWordBits) % FrameBits::kWordBits;
    return frame - rest;
}

}  // namespace

Slot FrameBits::cover(int frame) {
    if (words_.empty()) {
        first_ = static_cast<int>(wordStart(frame));
        words_.assign(1, 0);
        return 0;
    }
    const Slot slot = slotOf(frame);
    if (slot >= slotCount()) {
        // Slot 130 lies in word 2, so the span grows to 3 words.
        words_.resize(static_cast<std::size_t>(slot / kWordBits + 1), 0);
        return 0;
    }
    if (slot >= 0) return 0;
    const long long start = wordStart(frame);
    // Both starts are multiples of 64, so whole words go in front: with first_ at 128, frame 10
    // adds 128 slots, or 2 words.
    const Slot added = first_ - start;
    words_.insert(words_.begin(), static_cast<std::size_t>(added / kWordBits), 0);
    first_ = static_cast<int>(start);
    return added;
}

Slot FrameBits::next(Slot from) const {
    const Slot end = slotCount();
    if (from >= end) return end;
    if (from < 0) from = 0;
    auto w = static_cast<std::size_t>(from / kWordBits);
    // Clears the bits below from: slot 70 is bit 6 of word 1, so bits 0 to 5 drop out.
    std::uint64_t bits = words_[w] & (~std::uint64_t{0} << (from % kWordBits));
    while (bits == 0) {
        if (++w == words_.size()) return end;
        bits = words_[w];
    }
    return static_cast<Slot>(w) * kWordBits + std::countr_zero(bits);
}

Slot FrameBits::previous(Slot before) const {
    before = std::min(before, slotCount());
    if (before <= 0) return -1;
    const Slot last = before - 1;
    auto w = static_cast<std::size_t>(last / kWordBits);
    // Clears the bits from before upwards: with before at 70, last is bit 5 of word 1, and the
    // shift by 58 leaves bits 0 to 5.
    std::uint64_t bits = words_[w] & (~std::uint64_t{0} >> (kWordBits - 1 - last % kWordBits));
    while (bits == 0) {
        if (w == 0) return -1;
        bits = words_[--w];
    }
    return static_cast<Slot>(w) * kWordBits + (kWordBits - 1 - std::countl_zero(bits));
}

bool FrameBits::sameFrames(const FrameBits& other) const {
    if (count_ != other.count_) return false;
    if (count_ == 0) return true;
    // Word n of either span is the frames from 64 n on; outside a span every bit is clear.
    const long long a0 = first_ / kWordBits, b0 = other.first_ / kWordBits;
    // a0 and b0 are exact word numbers, even when negative, because first_ is a multiple of 64.
    const long long a1 = a0 + static_cast<long long>(words_.size());
    const long long b1 = b0 + static_cast<long long>(other.words_.size());
    const auto wordAt = [](const std::vector<std::uint64_t>& words, long long start, long long n) {
        return n >= start && n < start + static_cast<long long>(words.size())
                   ? words[static_cast<std::size_t>(n - start)]
                   : std::uint64_t{0};
    };
    for (long long n = std::min(a0, b0); n < std::max(a1, b1); ++n)
        if (wordAt(words_, a0, n) != wordAt(other.words_, b0, n)) return false;
    return true;
}

FrameSet::const_iterator FrameSet::lower_bound(int frame) const {
    // A frame past the span gives slotCount(), which equals end().
    return {&bits_, bits_.next(std::max<Slot>(bits_.slotOf(frame), 0))};
}

}  // namespace velkor
