#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace velkor {

// Which frames of a span are present, one bit per frame: the storage under FrameSet and
// FramePoints. Slot i is frame first() + i. The span starts at a multiple of 64 so that growing it
// at the front moves whole words.
class FrameBits {
public:
    using Slot = std::ptrdiff_t;
    static constexpr Slot kWordBits = 64;

    int first() const { return first_; }
    Slot slotCount() const { return static_cast<Slot>(words_.size()) * kWordBits; }
    std::size_t count() const { return count_; }
    Slot slotOf(int frame) const { return static_cast<Slot>(frame) - first_; }
    int frameOf(Slot slot) const { return static_cast<int>(first_ + slot); }
    bool inSpan(Slot slot) const { return slot >= 0 && slot < slotCount(); }

    bool test(Slot slot) const {
        return (words_[static_cast<std::size_t>(slot / kWordBits)] >> (slot % kWordBits)) & 1u;
    }
    bool has(int frame) const {
        const Slot slot = slotOf(frame);
        return inSpan(slot) && test(slot);
    }
    // Both return whether the bit changed; slot must lie in the span.
    bool set(Slot slot) {
        std::uint64_t& word = words_[static_cast<std::size_t>(slot / kWordBits)];
        const std::uint64_t bit = std::uint64_t{1} << (slot % kWordBits);
        if (word & bit) return false;
        word |= bit;
        ++count_;
        return true;
    }
    bool reset(Slot slot) {
        std::uint64_t& word = words_[static_cast<std::size_t>(slot / kWordBits)];
        const std::uint64_t bit = std::uint64_t{1} << (slot % kWordBits);
        if (!(word & bit)) return false;
        word &= ~bit;
        --count_;
        return true;
    }

    // Widens the span to hold frame, at the end in amortised constant time; returns how many
    // slots were added in front (every slot index moves up by as many).
    Slot cover(int frame);
    // The first present slot at or after from, or slotCount(); the last one before before, or -1.
    Slot next(Slot from) const;
    Slot previous(Slot before) const;

    void reserve(Slot count) {
        words_.reserve(static_cast<std::size_t>((count + kWordBits - 1) / kWordBits));
    }
    void clear() {
        words_.clear();
        first_ = 0;
        count_ = 0;
    }
    // The same frames present, wherever the two spans start.
    bool sameFrames(const FrameBits& other) const;
    std::size_t heapBytes() const { return words_.capacity() * sizeof(std::uint64_t); }

private:
    int first_ = 0;
    std::vector<std::uint64_t> words_;
    std::size_t count_ = 0;
};

// An ordered set of frame numbers stored as one bit per frame of the span it covers: what
// std::set<int> offered the marked frames, at a bit instead of a tree node per frame. Adding
// frames in ascending order costs amortised constant time each.
class FrameSet {
public:
    using key_type = int;
    using value_type = int;
    using size_type = std::size_t;

    // Yields the frames in ascending order, by value.
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = int;

        const_iterator() = default;
        const_iterator(const FrameBits* bits, FrameBits::Slot slot) : bits_(bits), slot_(slot) {}
        int operator*() const { return bits_->frameOf(slot_); }
        const_iterator& operator++() {
            slot_ = bits_->next(slot_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        const_iterator& operator--() {
            slot_ = bits_->previous(slot_);
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.slot_ == b.slot_ && a.bits_ == b.bits_;
        }

    private:
        const FrameBits* bits_ = nullptr;
        FrameBits::Slot slot_ = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using reverse_iterator = const_reverse_iterator;

    FrameSet() = default;
    FrameSet(std::initializer_list<int> frames) { insert(frames.begin(), frames.end()); }
    template <class It>
    FrameSet(It first, It last) {
        insert(first, last);
    }

    std::pair<iterator, bool> insert(int frame) {
        bits_.cover(frame);
        const FrameBits::Slot slot = bits_.slotOf(frame);
        const bool added = bits_.set(slot);
        return {iterator(&bits_, slot), added};
    }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(static_cast<int>(*first));
    }
    size_type erase(int frame) {
        const FrameBits::Slot slot = bits_.slotOf(frame);
        return bits_.inSpan(slot) && bits_.reset(slot) ? 1 : 0;
    }
    void clear() { bits_.clear(); }

    bool contains(int frame) const { return bits_.has(frame); }
    size_type count(int frame) const { return contains(frame) ? 1 : 0; }
    size_type size() const { return bits_.count(); }
    bool empty() const { return bits_.count() == 0; }

    const_iterator find(int frame) const {
        return contains(frame) ? iterator(&bits_, bits_.slotOf(frame)) : end();
    }
    // The first frame not below frame.
    const_iterator lower_bound(int frame) const;
    const_iterator begin() const { return {&bits_, bits_.next(0)}; }
    const_iterator end() const { return {&bits_, bits_.slotCount()}; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // Capacity for frames 0 ... frames - 1 without growing.
    void reserve(int frames) { bits_.reserve(frames); }
    std::size_t heapBytes() const { return bits_.heapBytes(); }

    friend bool operator==(const FrameSet& a, const FrameSet& b) { return a.bits_.sameFrames(b.bits_); }

private:
    FrameBits bits_;
};

}  // namespace velkor
