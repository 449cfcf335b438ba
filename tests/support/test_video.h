#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "workset/video_source.h"

namespace velkor::testing {

// The whole content of a file, read as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes a video whose frame i shows i as a row of large black and white bit cells, readable
// back after lossy compression. fourcc "MJPG" for .avi, "mp4v" or "avc1" for .mp4.
bool writeNumberedVideo(const std::string& path, int frames, int width, int height,
                        const std::string& fourcc = "MJPG", double fps = 30.0);

// The frame number drawn by writeNumberedVideo, or -1 when the frame does not carry one.
int readFrameNumber(const cv::Mat& frame);

// The video at path, opened; null when it cannot be opened.
std::shared_ptr<VideoSource> openedVideo(const std::string& path);

// Writes every decoded frame of the video at video_path into folder (made if missing) as the
// lossless PNG <prefix><i>.png, so that the folder holds exactly the frames the video gives;
// false when the video does not open or a frame is not written.
bool writeFramesAsPng(const std::string& video_path, const std::string& folder,
                      const std::string& prefix = "frame_");

// Writes a file that is not a video.
void writeTextFile(const std::string& path, const std::string& text);

}  // namespace velkor::testing
