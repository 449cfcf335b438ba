#include "workset/video_source.h"

#include <opencv2/imgproc.hpp>

namespace velkor {

bool VideoSource::open(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    num_frames_ = width_ = height_ = 0;
    fps_ = 0.0;
    next_index_ = -1;
    cap_.release();
    if (!cap_.open(path, cv::CAP_FFMPEG)) return false;
    num_frames_ = static_cast<int>(cap_.get(cv::CAP_PROP_FRAME_COUNT));
    width_ = static_cast<int>(cap_.get(cv::CAP_PROP_FRAME_WIDTH));
    height_ = static_cast<int>(cap_.get(cv::CAP_PROP_FRAME_HEIGHT));
    fps_ = cap_.get(cv::CAP_PROP_FPS);
    // A file can announce frames and still hold none that decode: probe the first one.
    cv::Mat first;
    if (num_frames_ > 0 && width_ > 0 && height_ > 0 && cap_.read(first) && !first.empty()) {
        next_index_ = 1;
        return true;
    }
    cap_.release();
    num_frames_ = width_ = height_ = 0;
    return false;
}

bool VideoSource::isOpened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cap_.isOpened();
}

bool VideoSource::fetch(int i, cv::Mat& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.release();
    if (!cap_.isOpened() || i < 0) return false;
    if (i != next_index_) {
        cap_.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(i));
    }
    next_index_ = -1;
    if (!cap_.read(out) || out.empty()) {
        out.release();
        return false;
    }
    next_index_ = i + 1;
    return true;
}

void toGrey(const cv::Mat& frame, cv::Mat& grey) {
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
}

}  // namespace velkor
