#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>

#include "workset/frame_source.h"

namespace velkor {

struct VideoDecoder;

// The open video. Frames are addressed by their index in display order, found through an index of
// the container's packets built when the file is opened, so access is exact also on videos with a
// variable frame rate. Every fetch is serialised, so concurrent callers always get the frame they
// asked for; a fetch of a frame a little after the last one read decodes on without seeking, so a
// sequential walk decodes each frame once.
class VideoSource : public FrameSource {
public:
    VideoSource();
    ~VideoSource() override;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Opens path (UTF-8), indexes its frames and decodes frame 0; the result names why it failed.
    VideoOpenResult openVideo(const std::string& path);

    bool isOpened() const;
    const std::string& name() const override { return path_; }
    int frameCount() const override { return num_frames_; }
    int framesPresent() const override { return frames_present_; }
    cv::Size frameSize() const override { return {width_, height_}; }
    double fps() const override { return fps_; }

    FetchResult fetchFrame(int i, cv::Mat& out) override;
    int fetchCost(int i) const override;
    // Frame i as decoded, converted later only in the parts a reader asks for.
    FetchResult fetchDecoded(int i, DecodedFrame& out) override;
    // The same file opened again.
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const override;

private:
    // Decodes frame i and hands it to take, which returns false when it cannot use it.
    template <typename Take>
    FetchResult fetchWith(int i, Take take);

    mutable std::mutex mutex_;
    std::unique_ptr<VideoDecoder> decoder_;
    std::string path_;
    int num_frames_ = 0;
    int frames_present_ = 0;
    int width_ = 0;
    int height_ = 0;
    double fps_ = 0.0;
};

// Keeps the video libraries' own log lines ("moov atom not found", decoder warnings) off stderr
// unless verbose; quiet is the default. Call it before other threads open videos.
void setVideoLibraryLogging(bool verbose);

}  // namespace velkor
