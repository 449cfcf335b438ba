#pragma once

#include <memory>
#include <string>

#include "synth/fish_video.h"
#include "workset/frame_source.h"

namespace velkor {

// The generated video as a frame source that draws each frame when it is fetched: runs on large
// frames neither encode a video nor hold every frame in memory.
class FishFrames : public FrameSource {
public:
    explicit FishFrames(FishVideoOptions options, std::string name = "generated fish");

    const std::string& name() const override { return name_; }
    int frameCount() const override { return options_.frames; }
    cv::Size frameSize() const override { return cv::Size(options_.width, options_.height); }
    double fps() const override { return options_.fps; }
    FetchResult fetchFrame(int i, cv::Mat& out) override;
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const override;

private:
    FishVideoOptions options_;
    std::string name_;
};

}  // namespace velkor
