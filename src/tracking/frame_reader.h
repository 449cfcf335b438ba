#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/video_source.h"

namespace velkor {

// Decodes frames start, start + 1, ... on a thread of its own and hands them over as grey images
// (pixels outside `keep` set to 0) through a small bounded queue, so decoding runs on one core
// while the caller processes on another. It opens a capture of its own on `path`; only when
// that fails does it read through `fallback`. The sequence ends at the first empty read.
class FrameReader {
public:
    FrameReader(const std::string& path, std::shared_ptr<VideoSource> fallback, int start,
                cv::Rect keep, int capacity = 3);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next grey frame into grey (its old buffer is recycled); false once the video ends.
    bool next(cv::Mat& grey);

private:
    void run();

    std::shared_ptr<VideoSource> source_;
    int start_;
    cv::Rect keep_;
    size_t capacity_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<cv::Mat> ready_;
    std::vector<cv::Mat> spare_;
    bool ended_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace velkor
