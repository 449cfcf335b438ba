#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/frame_set.h"

namespace velkor {

// Frame number to position in video pixels, one point and one presence bit per frame of the
// span it covers: the operations of std::map<int, cv::Point> that the results use, at about 8
// bytes per frame instead of a tree node. A frame that is not there differs from one at (0, 0).
// Adding frames at the end costs amortised constant time; a frame before the first one moves
// the rest. As with a vector, a reference to a point is valid until a frame outside the span is
// added; iterators hold a slot, not an address, and survive growth at the end.
class FramePoints {
    using Slot = FrameBits::Slot;

public:
    using key_type = int;
    using mapped_type = cv::Point;
    using value_type = std::pair<const int, cv::Point>;
    using size_type = std::size_t;

    // Yields (frame, point) pairs in ascending frame order; the point is a reference into the
    // container, so `for (auto&& [f, p] : points) p.x += 1;` writes through.
    template <bool Const>
    class Iterator {
        using Owner = std::conditional_t<Const, const FramePoints, FramePoints>;
        using Point = std::conditional_t<Const, const cv::Point, cv::Point>;

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::pair<int, cv::Point>;
        using difference_type = std::ptrdiff_t;
        using reference = std::pair<const int, Point&>;
        // What operator-> returns: the pair it points at lives inside.
        struct pointer {
            reference entry;
            const reference* operator->() const { return &entry; }
        };

        Iterator() = default;
        Iterator(Owner* owner, Slot slot) : owner_(owner), slot_(slot) {}
        operator Iterator<true>() const requires(!Const) { return {owner_, slot_}; }

        reference operator*() const {
            return {owner_->bits_.frameOf(slot_), owner_->points_[static_cast<std::size_t>(slot_)]};
        }
        pointer operator->() const { return {**this}; }
        Iterator& operator++() {
            slot_ = owner_->bits_.next(slot_ + 1);
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        Iterator& operator--() {
            slot_ = owner_->bits_.previous(slot_);
            return *this;
        }
        Iterator operator--(int) {
            Iterator old = *this;
            --*this;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.slot_ == b.slot_ && a.owner_ == b.owner_;
        }

    private:
        friend class FramePoints;
        Owner* owner_ = nullptr;
        Slot slot_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    FramePoints() = default;
    FramePoints(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) insert(e);
    }

    // The point of frame, added at (0, 0) when the frame is not there.
    cv::Point& operator[](int frame) {
        const Slot slot = slotFor(frame);
        bits_.set(slot);
        return points_[static_cast<std::size_t>(slot)];
    }
    // The point of frame; std::out_of_range when the frame is not there.
    const cv::Point& at(int frame) const { return points_[static_cast<std::size_t>(presentSlot(frame))]; }
    cv::Point& at(int frame) { return points_[static_cast<std::size_t>(presentSlot(frame))]; }

    bool contains(int frame) const { return bits_.has(frame); }
    size_type count(int frame) const { return contains(frame) ? 1 : 0; }
    size_type size() const { return bits_.count(); }
    bool empty() const { return bits_.count() == 0; }

    // Adds frame with point unless the frame is there already (which keeps its point).
    std::pair<iterator, bool> emplace(int frame, cv::Point point) {
        const Slot slot = slotFor(frame);
        const bool added = bits_.set(slot);
        if (added) points_[static_cast<std::size_t>(slot)] = point;
        return {iterator(this, slot), added};
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, entry.second); }
    iterator emplace_hint(const_iterator, int frame, cv::Point point) { return emplace(frame, point).first; }

    size_type erase(int frame) {
        const Slot slot = bits_.slotOf(frame);
        if (!bits_.inSpan(slot) || !bits_.reset(slot)) return 0;
        points_[static_cast<std::size_t>(slot)] = cv::Point();
        return 1;
    }
    // Removes the entry at it; returns the one after it.
    iterator erase(const_iterator it) {
        const iterator after(this, bits_.next(it.slot_ + 1));
        erase(bits_.frameOf(it.slot_));
        return after;
    }
    void clear() {
        bits_.clear();
        points_.clear();
    }

    iterator find(int frame) { return contains(frame) ? iterator(this, bits_.slotOf(frame)) : end(); }
    const_iterator find(int frame) const {
        return contains(frame) ? const_iterator(this, bits_.slotOf(frame)) : end();
    }
    // The first entry whose frame is not below frame.
    iterator lower_bound(int frame) { return {this, lowerSlot(frame)}; }
    const_iterator lower_bound(int frame) const { return {this, lowerSlot(frame)}; }

    iterator begin() { return {this, bits_.next(0)}; }
    iterator end() { return {this, bits_.slotCount()}; }
    const_iterator begin() const { return {this, bits_.next(0)}; }
    const_iterator end() const { return {this, bits_.slotCount()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // Capacity for frames 0 ... frames - 1 without growing.
    void reserve(int frames);
    std::size_t heapBytes() const { return bits_.heapBytes() + points_.capacity() * sizeof(cv::Point); }

    friend bool operator==(const FramePoints& a, const FramePoints& b);

private:
    // The slot of frame, the span widened to hold it.
    Slot slotFor(int frame) {
        const Slot added = bits_.cover(frame);
        if (added > 0) points_.insert(points_.begin(), static_cast<std::size_t>(added), cv::Point());
        if (points_.size() < static_cast<std::size_t>(bits_.slotCount()))
            points_.resize(static_cast<std::size_t>(bits_.slotCount()));
        return bits_.slotOf(frame);
    }
    Slot presentSlot(int frame) const {
        if (!contains(frame)) throw std::out_of_range("FramePoints::at: no such frame");
        return bits_.slotOf(frame);
    }
    Slot lowerSlot(int frame) const;

    FrameBits bits_;
    // One per slot of the span; (0, 0) where no frame is present, so that equal spans compare
    // as plain arrays.
    std::vector<cv::Point> points_;
};

}  // namespace velkor
