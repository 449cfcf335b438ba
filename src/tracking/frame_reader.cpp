#include "tracking/frame_reader.h"

#include <opencv2/core/utility.hpp>

namespace velkor {

namespace {
// Pixels outside keep become 0, as when the frame is copied through a mask of keep.
void zeroOutside(cv::Mat& grey, const cv::Rect& keep) {
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    const cv::Rect in = keep & whole;
    if (in == whole) return;
    if (in.empty()) {
        grey.setTo(0);
        return;
    }
    grey.rowRange(0, in.y).setTo(0);
    grey.rowRange(in.y + in.height, grey.rows).setTo(0);
    grey(cv::Rect(0, in.y, in.x, in.height)).setTo(0);
    grey(cv::Rect(in.x + in.width, in.y, grey.cols - in.x - in.width, in.height)).setTo(0);
}
}  // namespace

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
    cv::Mat frame;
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
        if (source_) fetched = source_->fetchFrame(i, frame);
        const bool ok = fetched.ok();
        if (ok) {
            // Only keep is ever searched: the rest is zero, so only keep is converted, straight
            // into the recycled buffer.
            grey.create(frame.size(), CV_8UC1);
            const cv::Rect in = keep_ & cv::Rect(0, 0, frame.cols, frame.rows);
            if (!in.empty()) {
                cv::Mat part = grey(in);
                toGrey(frame(in), part);
            }
            zeroOutside(grey, keep_);
        }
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
