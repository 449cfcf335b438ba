#include "tracking/frame_reader.h"

#include <opencv2/core/utility.hpp>

namespace velkor {

FrameReader::FrameReader(const std::string& path, std::shared_ptr<VideoSource> fallback, int start,
                         cv::Rect keep, int capacity)
    : start_(start), keep_(keep), capacity_(static_cast<size_t>(std::max(capacity, 1))) {
    // Decoding takes one core and the search the other; OpenCV's own worker threads would only
    // compete with them for the two, and spin while idle.
    cv::setNumThreads(0);
    auto own = std::make_shared<VideoSource>();
    source_ = own->open(path) ? own : std::move(fallback);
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
        cv::Mat grey;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || ready_.size() < capacity_; });
            if (stop_) return;
            if (!spare_.empty()) {
                grey = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        FetchResult fetched;
        // Only keep is ever searched: the rest is zero, so only keep is converted, straight
        // into the recycled buffer.
        if (source_) fetched = source_->fetchGrey(i, grey, keep_);
        const bool ok = fetched.ok();
        const bool end = !source_ || fetched.status == FetchStatus::End;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (end) {
                ended_ = true;
                end_frame_ = source_ ? fetched.end : i;
                truncated_ = fetched.truncated;
            } else if (ok) {
                ready_.push_back({std::move(grey), false});
            } else {
                if (!grey.empty()) spare_.push_back(std::move(grey));
                ready_.push_back({cv::Mat(), true});
            }
        }
        changed_.notify_all();
        if (end) return;
    }
}

FrameRead FrameReader::read(cv::Mat& grey) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
    if (ready_.empty()) return FrameRead::End;
    cv::Mat old = std::move(grey);
    Slot slot = std::move(ready_.front());
    ready_.pop_front();
    grey = std::move(slot.grey);
    if (!old.empty() && spare_.size() < capacity_ + 1) spare_.push_back(std::move(old));
    lock.unlock();
    changed_.notify_all();
    return slot.unreadable ? FrameRead::Unreadable : FrameRead::Frame;
}

}  // namespace velkor
