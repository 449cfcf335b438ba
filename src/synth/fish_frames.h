#pragma once

#include <functional>
#include <memory>
#include <string>

#include "synth/fish_video.h"
#include "workset/frame_source.h"

namespace velkor {

// Frames drawn when they are fetched: runs on large generated frames neither encode a video nor
// hold every frame in memory.
class DrawnFrames : public FrameSource {
public:
    using Draw = std::function<cv::Mat(int)>;  // frame i, 8-bit BGR
    DrawnFrames(std::string name, int count, cv::Size size, double fps, Draw draw);

    const std::string& name() const override { return name_; }
    int frameCount() const override { return count_; }
    cv::Size frameSize() const override { return size_; }
    double fps() const override { return fps_; }
    FetchResult fetchFrame(int i, cv::Mat& out) override;
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const override;

private:
    std::string name_;
    int count_;
    cv::Size size_;
    double fps_;
    Draw draw_;
};

// The generated fish video (fish_video.h) as drawn frames.
class FishFrames : public DrawnFrames {
public:
    explicit FishFrames(const FishVideoOptions& options, std::string name = "generated fish");
};

}  // namespace velkor
