#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor::cli {

struct TrackOptions {
    std::vector<std::string> videos;
    std::string background_png;
    std::vector<int> background_frames;  // empty: built automatically from many frames
    std::optional<int> fish_size;
    std::optional<int> threshold;
    std::optional<int> calibration_frame;
    std::optional<cv::Rect> aquarium;
    int start = 0;
    bool search_whole_frame = false;  // search the whole frame, not only inside the aquarium
    bool csv = false;
    std::string out;
    std::string suspicious;
    bool quiet = false;
    bool verbose = false;  // the video libraries' own log lines on stderr
    bool help = false;
    std::string make_demo;  // hidden: write a demo video to this path and stop
    std::string measures;   // per-frame and summary measure tables (file or folder)
    std::string pictures;   // folder for the trajectory and heat map pictures
};

// Parses argv; returns an empty string on success, else the one-line reason.
std::string parseTrackOptions(int argc, char** argv, TrackOptions& options);

const char* trackUsage();

}  // namespace velkor::cli
