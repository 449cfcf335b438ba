#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "results/atomic_file.h"

namespace velkor {

// An MJPG AVI written under a temporary name beside its target and renamed into place by finish,
// with every write of the encoder and the container checked: a full disk, a missing folder or
// missing rights come back as a WriteResult carrying the system's reason, and leave no file.
class MjpegAviWriter {
public:
    MjpegAviWriter();
    ~MjpegAviWriter();  // an unfinished video is removed
    MjpegAviWriter(const MjpegAviWriter&) = delete;
    MjpegAviWriter& operator=(const MjpegAviWriter&) = delete;

    WriteResult open(const std::string& path, double fps, cv::Size size);
    // Appends a BGR 8-bit frame of the opened size.
    WriteResult write(const cv::Mat& frame);
    // Completes the file and moves it to the path given to open.
    WriteResult finish();
    // Drops the video; nothing is left at the path (an earlier file there stays as it was).
    void abandon();

private:
    struct Muxer;
    std::unique_ptr<Muxer> muxer_;
};

}  // namespace velkor
