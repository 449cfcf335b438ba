/*
 * Serves frames by calling a stored drawing function on each fetch, so no pixels are kept between
 * calls.
 */
#include "synth/fish_frames.h"

#include <utility>

namespace velkor {

DrawnFrames::DrawnFrames(std::string name, int count, cv::Size size, double fps, Draw draw)
    : name_(std::move(name)), count_(count), size_(size), fps_(fps), draw_(std::move(draw)) {}

FetchResult DrawnFrames::fetchFrame(int i, cv::Mat& out) {
    FetchResult r;
    // Released before the range check, so a failed fetch leaves no earlier frame in out.
    out.release();
    if (i < 0 || i >= count_) {
        r.end = count_;
        return r;
    }
    out = draw_(i);
    r.status = FetchStatus::Ok;
    return r;
}

std::shared_ptr<FrameSource> DrawnFrames::openCopy(VideoOpenResult* outcome) const {
    // Copying as the base class loses nothing from FishFrames, which adds no members.
    if (outcome) *outcome = VideoOpenResult{VideoOpenStatus::Opened, name_, {}};
    return std::make_shared<DrawnFrames>(*this);
}

// The lambda holds its own copy of options, so the caller's may go away.
FishFrames::FishFrames(const FishVideoOptions& options, std::string name)
    : DrawnFrames(std::move(name), options.frames, cv::Size(options.width, options.height), options.fps,
                  [options](int i) { return renderFishFrame(options, i); }) {}

}  // namespace velkor
