/*
 * Reserves room for FramePoints, finds its lower bounds and compares two containers by frames and
 * points.
 */
#include "workset/frame_points.h"

#include <algorithm>

namespace velkor {

void FramePoints::reserve(int frames) {
    bits_.reserve(frames);
    // Rounded up because slotFor sizes points_ to whole words: 100 frames take 2 words, so 128
    // points.
    const FrameBits::Slot words = (frames + FrameBits::kWordBits - 1) / FrameBits::kWordBits;
    points_.reserve(static_cast<std::size_t>(words * FrameBits::kWordBits));
}

FrameBits::Slot FramePoints::lowerSlot(int frame) const {
    return bits_.next(std::max<Slot>(bits_.slotOf(frame), 0));
}

bool operator==(const FramePoints& a, const FramePoints& b) {
    if (!a.bits_.sameFrames(b.bits_)) return false;
    // Absent slots hold (0, 0): spans that start together compare as arrays.
    if (a.bits_.first() == b.bits_.first()) {
        // The frames are known to match, so the longer span's extra slots are all absent.
        const std::size_t n = std::min(a.points_.size(), b.points_.size());
        return std::equal(a.points_.begin(), a.points_.begin() + static_cast<std::ptrdiff_t>(n),
                          b.points_.begin());
    }
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if ((*i).second != (*j).second) return false;
    return true;
}

}  // namespace velkor
