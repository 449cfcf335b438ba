#pragma once

#include <mutex>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace velkor {

// The open video. Every fetch is serialised, so concurrent callers always get the frame they
// asked for; a fetch of the frame right after the last one read reads on without seeking, so a
// sequential walk decodes each frame once.
class VideoSource {
public:
    VideoSource() = default;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Opens path (UTF-8) and reads frame count and size; returns false when the file is not a
    // readable video (cannot be opened, no frame, zero size, or frame 0 does not decode).
    bool open(const std::string& path);

    bool isOpened() const;
    const std::string& path() const { return path_; }
    int frameCount() const { return num_frames_; }
    int width() const { return width_; }
    int height() const { return height_; }
    double fps() const { return fps_; }

    // Frame i into out (BGR, 8-bit); returns false and leaves out empty when it cannot be read.
    bool fetch(int i, cv::Mat& out);

private:
    mutable std::mutex mutex_;
    cv::VideoCapture cap_;
    std::string path_;
    int num_frames_ = 0;
    int width_ = 0;
    int height_ = 0;
    double fps_ = 0.0;
    int next_index_ = -1;  // index the capture will deliver on the next plain read
};

// The grey image of a frame as every part of the tool computes it: RGB2GRAY applied to the
// B, G, R frame as read, so blue is weighted as red and red as blue.
void toGrey(const cv::Mat& frame, cv::Mat& grey);

}  // namespace velkor
