#include "synth/fish_frames.h"

#include <utility>

namespace velkor {

FishFrames::FishFrames(FishVideoOptions options, std::string name)
    : options_(std::move(options)), name_(std::move(name)) {}

FetchResult FishFrames::fetchFrame(int i, cv::Mat& out) {
    FetchResult r;
    out.release();
    if (i < 0 || i >= options_.frames) {
        r.end = options_.frames;
        return r;
    }
    out = renderFishFrame(options_, i);
    r.status = FetchStatus::Ok;
    return r;
}

std::shared_ptr<FrameSource> FishFrames::openCopy(VideoOpenResult* outcome) const {
    if (outcome) *outcome = VideoOpenResult{VideoOpenStatus::Opened, name_, {}};
    return std::make_shared<FishFrames>(options_, name_);
}

}  // namespace velkor
