/*
 * Serves frames from memory. The frames, counters and hook live in one shared block that each copy
 * points to, while the lock belongs to the single copy, which is why the counters are atomic.
 */
#include "support/memory_frames.h"

namespace velkor::testing {

MemoryFrames::MemoryFrames(std::vector<cv::Mat> frames, double fps, std::string name)
    : shared_(std::make_shared<Shared>()), fps_(fps), name_(std::move(name)) {
    shared_->frames = std::move(frames);
}

cv::Size MemoryFrames::frameSize() const {
    return shared_->frames.empty() ? cv::Size() : shared_->frames.front().size();
}

FetchResult MemoryFrames::fetchFrame(int i, cv::Mat& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting and the hook come before the range check, so a fetch outside the range is counted
    // too.
    const int fetches = ++shared_->fetches;
    if (shared_->on_fetch) shared_->on_fetch(fetches);
    FetchResult r;
    out.release();
    if (i < 0 || i >= frameCount()) {
        r.end = frameCount();
        return r;
    }
    // A deep copy, so a caller drawing on its frame leaves the shared one unchanged.
    shared_->frames[static_cast<std::size_t>(i)].copyTo(out);
    r.status = FetchStatus::Ok;
    return r;
}

std::shared_ptr<FrameSource> MemoryFrames::openCopy(VideoOpenResult* outcome) const {
    if (outcome) *outcome = VideoOpenResult{VideoOpenStatus::Opened, name_, {}};
    ++shared_->copies;
    // Built without frames and then pointed at the shared block, so no image data is duplicated.
    auto copy = std::make_shared<MemoryFrames>(std::vector<cv::Mat>(), fps_, name_);
    copy->shared_ = shared_;
    return copy;
}

}  // namespace velkor::testing
