#include "tracking/frame_reader.h"

#include <opencv2/core/utility.hpp>

namespace velkor {

FrameReader::FrameReader(const std::string& path, std::shared_ptr<VideoSource> shared, int start,
                         cv::Rect keep, bool own_capture, int capacity)
    : start_(start), keep_(keep), capacity_(static_cast<size_t>(std::max(capacity, 1))) {
    // Decoding takes one core and the search the other; OpenCV's own worker threads would only
    // compete with them for the two, and spin while idle.
    cv::setNumThreads(0);
    auto own = own_capture || !shared ? std::make_shared<VideoSource>() : nullptr;
    source_ = own && own->open(path) ? own : std::move(shared);
    thread_ = std::thread(&FrameReader::run, this);
}

FrameReader::~FrameReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FrameReader::run() {
    for (int i = start_;; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || ready_.size() < capacity_; });
            if (stop_) return;
        }
        Slot slot;
        FetchResult fetched;
        if (source_) fetched = source_->fetchDecoded(i, slot.frame);
        const bool end = !source_ || fetched.status == FetchStatus::End;
        slot.unreadable = !fetched.ok();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (end) {
                ended_ = true;
                end_frame_ = source_ ? fetched.end : i;
                truncated_ = fetched.truncated;
            } else {
                ready_.push_back(std::move(slot));
            }
        }
        changed_.notify_all();
        if (end) return;
    }
}

FrameRead FrameReader::read(cv::Mat& grey, cv::Rect part) {
    Slot slot;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
        if (ready_.empty()) return FrameRead::End;
        slot = std::move(ready_.front());
        ready_.pop_front();
    }
    changed_.notify_all();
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
