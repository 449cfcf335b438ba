#include "tracking/frame_reader.h"

#include <opencv2/core/utility.hpp>

namespace velkor {

FrameReader::FrameReader(std::shared_ptr<FrameSource> shared, int start, cv::Rect keep, bool own_copy,
                         int capacity)
    : start_(start),
      keep_(keep),
      capacity_(static_cast<size_t>(std::max(capacity, 1))),
      hand_over_(std::min<size_t>(2, capacity_)) {
    // Decoding takes one core and the search the other; OpenCV's own worker threads would only
    // compete with them for the two, and spin while idle.
    cv::setNumThreads(0);
    if (own_copy && shared) source_ = shared->openCopy();
    if (!source_) source_ = std::move(shared);
    thread_ = std::thread(&FrameReader::run, this);
}

FrameReader::~FrameReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    emptied_.notify_all();
    thread_.join();
}

void FrameReader::run() {
    for (int i = start_;; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            emptied_.wait(lock, [&] { return stop_ || ready_.size() < capacity_; });
            if (stop_) return;
        }
        Slot slot;
        FetchResult fetched;
        if (source_) fetched = source_->fetchDecoded(i, slot.frame);
        const bool end = !source_ || fetched.status == FetchStatus::End;
        slot.unreadable = !fetched.ok();
        bool wake = end;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (end) {
                ended_ = true;
                end_frame_ = source_ ? fetched.end : i;
                truncated_ = fetched.truncated;
            } else {
                ready_.push_back(std::move(slot));
                wake = ready_.size() >= hand_over_;
            }
        }
        if (wake) filled_.notify_one();
        if (end) return;
    }
}

FrameRead FrameReader::read(cv::Mat& grey, cv::Rect part) {
    Slot slot;
    bool was_full = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The reader wakes this thread only once a pair of frames is ready (or the video ended),
        // and it never waits for room with fewer queued; the queue can hold a pair.
        filled_.wait(lock, [&] { return !ready_.empty() || ended_; });
        if (ready_.empty()) return FrameRead::End;
        was_full = ready_.size() == capacity_;
        slot = std::move(ready_.front());
        ready_.pop_front();
    }
    if (was_full) emptied_.notify_one();
    if (slot.unreadable || !converter_.convert(slot.frame, part, keep_, grey)) return FrameRead::Unreadable;
    return FrameRead::Frame;
}

bool FrameReader::next(cv::Mat& grey) {
    const cv::Rect whole(0, 0, source_ ? source_->width() : 0, source_ ? source_->height() : 0);
    const FrameRead read_as = read(grey, whole);
    if (read_as == FrameRead::Unreadable) grey.release();
    return read_as != FrameRead::End;
}

}  // namespace velkor
