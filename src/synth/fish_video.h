#pragma once

#include <functional>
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
    int head_radius = 0;       // 0: chosen from the frame width
    double fish_length = 0.0;  // snout to tail tip in pixels, overriding head_radius; 0: unused
    double speed = 0.0;        // head travel in pixels per frame; 0: chosen from the tank size
    double noise_sigma = 2.0;  // per-frame sensor noise, grey levels
    std::vector<int> frames_without_fish;
    unsigned seed = 7;

    // What real recordings add; all of it is off by default.
    bool round_dish = false;         // the water is the disc inscribed in the tank rectangle
    bool dark_surround = false;      // outside the water: dark, noisier, and flickering per frame
    double surround_flicker = 12.0;  // grey levels the dark surround jumps by from frame to frame
    double surround_noise_sigma = 6.0;
    double vignetting = 0.0;     // light lost in the frame corners (0.3: corners 30 % darker)
    double light_flicker = 0.0;  // whole-frame brightness jump per frame, grey levels
    double rest_fraction = 0.0;  // share of the clip, from its start, the fish rests in place
    // An adult's forked caudal fin beyond the tail: two lobes 1.5 head radii long, half as dark
    // as the body over the floor (translucent), outside the fish's counted area.
    bool forked_fin = false;
};

// The frames first ... last (inclusive), for frames_without_fish.
std::vector<int> frameSpan(int first, int last);

struct FishPose {
    bool present = false;
    cv::Point2d head;  // centre of the drawn head
    cv::Point2d tail;  // tip of the drawn tail
    cv::Point2d fin;   // with a forked fin: the midpoint of its lobes' tips, else the tail
    int area = 0;      // pixels covered by the fish
};

struct FishVideo {
    cv::Rect tank;                // inner rectangle of the tank walls (the dish's bounding box)
    std::vector<FishPose> truth;  // one entry per frame
};

// The course of the fish and the tank, without drawing anything.
FishVideo planFishVideo(const FishVideoOptions& options);

// Frame i of the video (8-bit BGR), exactly as written before compression.
cv::Mat renderFishFrame(const FishVideoOptions& options, int i);

// The empty tank without noise, as 8-bit BGR.
cv::Mat renderEmptyTank(const FishVideoOptions& options);

// The 8-bit grey background a user would want for the video: its first frame without the fish,
// the sensor noise and the flicker, with its vignetting and surround.
cv::Mat emptyTankGrey(const FishVideoOptions& options);

// Writes frames 0 ... frames - 1 that frame() renders (8-bit BGR of the size given) through
// OpenCV's writer (FFmpeg); false when it cannot be written.
bool writeGeneratedVideo(const std::string& path, const std::string& fourcc, double fps, cv::Size size,
                         int frames, const std::function<cv::Mat(int)>& frame);

// Writes the video through OpenCV's writer (FFmpeg); returns false when it cannot be written.
bool writeFishVideo(const std::string& path, const FishVideoOptions& options, FishVideo* video = nullptr);

}  // namespace velkor
