#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/frame_source.h"

namespace velkor::testing {

// Frames built in a test, served through the same interface as a video file. Copies share the
// frames and the counters, so a test sees what every copy read.
class MemoryFrames : public FrameSource {
public:
    explicit MemoryFrames(std::vector<cv::Mat> frames, double fps = 30.0, std::string name = "memory frames");

    const std::string& name() const override { return name_; }
    int frameCount() const override { return static_cast<int>(shared_->frames.size()); }
    cv::Size frameSize() const override;
    double fps() const override { return fps_; }
    FetchResult fetchFrame(int i, cv::Mat& out) override;
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const override;

    int fetches() const { return shared_->fetches.load(); }
    int copies() const { return shared_->copies.load(); }

private:
    struct Shared {
        std::vector<cv::Mat> frames;
        std::atomic<int> fetches{0};
        std::atomic<int> copies{0};
    };
    std::shared_ptr<Shared> shared_;
    double fps_;
    std::string name_;
    std::mutex mutex_;
};

}  // namespace velkor::testing
