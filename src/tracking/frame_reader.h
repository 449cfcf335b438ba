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
// that fails does it read through `fallback`. A frame that does not decode is handed over as
// unreadable and reading goes on; the sequence ends at the file's real end.
enum class FrameRead {
    Frame,
    Unreadable,  // the frame exists but does not decode; grey is left empty
    End,
};

class FrameReader {
public:
    FrameReader(const std::string& path, std::shared_ptr<VideoSource> fallback, int start, cv::Rect keep,
                int capacity = 3);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame into grey (its old buffer is recycled).
    FrameRead read(cv::Mat& grey);
    // The same, false once the video ends; grey is empty for an unreadable frame.
    bool next(cv::Mat& grey) { return read(grey) != FrameRead::End; }

    // Known once read() returned End: the index of the first frame the file does not hold, and
    // whether the file stops before the frame count its header announces.
    int endFrame() const { return end_frame_; }
    bool truncated() const { return truncated_; }

private:
    void run();

    std::shared_ptr<VideoSource> source_;
    int start_;
    cv::Rect keep_;
    size_t capacity_;

    std::mutex mutex_;
    std::condition_variable changed_;
    struct Slot {
        cv::Mat grey;
        bool unreadable = false;
    };
    std::deque<Slot> ready_;
    std::vector<cv::Mat> spare_;
    bool ended_ = false;
    int end_frame_ = 0;
    bool truncated_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace velkor
