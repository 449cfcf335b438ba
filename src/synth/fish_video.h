#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

// A synthetic recording of one dark fish swimming over a light, faintly textured tank seen from
// above, with the drawn head centre and tail tip known for every frame.
struct FishVideoOptions {
    int width = 160;
    int height = 120;
    int frames = 30;
    std::string fourcc = "MJPG";  // "MJPG" for .avi, "mp4v" for .mp4
    double fps = 30.0;
    int head_radius = 0;          // 0: chosen from the frame width
    double speed = 0.0;           // head travel in pixels per frame; 0: chosen from the tank size
    double noise_sigma = 2.0;     // per-frame sensor noise, grey levels
    std::vector<int> frames_without_fish;
    unsigned seed = 7;
};

struct FishPose {
    bool present = false;
    cv::Point2d head;  // centre of the drawn head
    cv::Point2d tail;  // tip of the drawn tail
    int area = 0;      // pixels covered by the fish
};

struct FishVideo {
    cv::Rect tank;                // inner rectangle of the tank walls
    std::vector<FishPose> truth;  // one entry per frame
};

// The course of the fish and the tank, without drawing anything.
FishVideo planFishVideo(const FishVideoOptions& options);

// Frame i of the video (8-bit BGR), exactly as written before compression.
cv::Mat renderFishFrame(const FishVideoOptions& options, int i);

// The empty tank without noise, as 8-bit BGR.
cv::Mat renderEmptyTank(const FishVideoOptions& options);

// Writes the video through OpenCV's writer (FFmpeg); returns false when it cannot be written.
bool writeFishVideo(const std::string& path, const FishVideoOptions& options, FishVideo* video = nullptr);

}  // namespace velkor
