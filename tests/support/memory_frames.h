#pragma once

#include <atomic>
#include <functional>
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
    // As a video with a key frame every gop frames; 1 (every frame decodes alone) unless set.
    int fetchCost(int i) const override { return i % shared_->gop + 1; }
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const override;

    int fetches() const { return shared_->fetches.load(); }
    int copies() const { return shared_->copies.load(); }
    // Set before any copy reads: copies share them.
    void setKeyFrameInterval(int gop) { shared_->gop = gop; }
    // Called with the number of fetches so far (this one included) by every fetch of every copy.
    void onFetch(std::function<void(int fetches)> hook) { shared_->on_fetch = std::move(hook); }

private:
    struct Shared {
        std::vector<cv::Mat> frames;
        std::atomic<int> fetches{0};
        std::atomic<int> copies{0};
        int gop = 1;
        std::function<void(int)> on_fetch;
    };
    std::shared_ptr<Shared> shared_;
    double fps_;
    std::string name_;
    std::mutex mutex_;
};

}  // namespace velkor::testing
