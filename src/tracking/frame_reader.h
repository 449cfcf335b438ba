#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "workset/frame_source.h"

namespace velkor {

// Decodes frames start, start + 1, ... on a thread of its own and hands them over through a small
// bounded queue, so decoding runs beside the caller's work. Each frame is converted to grey
// (pixels outside `keep` set to 0) on the caller's thread and only in the part the caller asks
// for, since a search that follows the fish reads a small window of each frame. It reads through
// a copy of its own of `shared`, so others may go on reading `shared`; only when no copy can be
// opened does it read through `shared`, and it reads through it at once when own_copy is false
// (for a caller that reads nothing of the frames meanwhile). A frame that does not decode is handed over as
// unreadable and reading goes on; the sequence ends at the file's real end.
enum class FrameRead {
    Frame,
    Unreadable,  // the frame exists but does not decode; nothing of it reaches grey
    End,
};

class FrameReader {
public:
    FrameReader(std::shared_ptr<FrameSource> shared, int start, cv::Rect keep, bool own_copy = true,
                int capacity = 3);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame's grey into grey (sized to the frame, its buffer reused) inside part; outside
    // part grey keeps what it held. For an unreadable frame grey is left as it was.
    FrameRead read(cv::Mat& grey, cv::Rect part);
    // The next frame's whole grey; false once the video ends, grey is empty for an unreadable frame.
    bool next(cv::Mat& grey);

    // Known once read() returned End: the index of the first frame the file does not hold, and
    // whether the file stops before the frame count its header announces.
    int endFrame() const { return end_frame_; }
    bool truncated() const { return truncated_; }

private:
    void run();

    std::shared_ptr<FrameSource> source_;
    int start_;
    cv::Rect keep_;
    size_t capacity_;
    GreyConverter converter_;  // used by the caller's thread only

    std::mutex mutex_;
    // Frames are handed over in pairs: the caller, once it has caught up, sleeps until two are
    // ready, which halves the wake-ups when it searches faster than the video decodes.
    size_t hand_over_;
    std::condition_variable filled_;   // the caller waits on it for frames
    std::condition_variable emptied_;  // the reader waits on it for room
    struct Slot {
        DecodedFrame frame;
        bool unreadable = false;
    };
    std::deque<Slot> ready_;
    bool ended_ = false;
    int end_frame_ = 0;
    bool truncated_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace velkor
