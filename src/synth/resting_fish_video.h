#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "synth/fish_frames.h"
#include "synth/fish_video.h"

namespace velkor {

// The floor under a tank, as fish are filmed from above on it.
enum class FloorKind {
    Plain,      // evenly bright
    GridLines,  // grid paper: dark lines every few pixels, one of them right under the resting fish
    Gravel,     // a fixed pattern of light and dark stones
    Vignetted,  // grid paper whose corners get a third less light
};

// A dark fish that lies still on the floor for the first part of the clip, its drawn position
// shaking by a fraction of a pixel from frame to frame as a camera's image does, then swims off
// around the tank. rest_fraction 1 gives a fish that never moves.
struct RestingFishOptions {
    int width = 240;
    int height = 180;
    int frames = 60;
    double fps = 30.0;
    FloorKind floor = FloorKind::GridLines;
    double rest_fraction = 0.8;
    double fish_length = 36.0;  // snout to tail tip, pixels
    double speed = 4.0;         // pixels per frame while swimming
    double jitter_px = 0.3;     // spread of the resting fish's drawn position per axis
    double noise_sigma = 3.0;   // sensor noise, grey levels
    unsigned seed = 5;
};

struct RestingFishVideo {
    cv::Rect tank;
    std::vector<FishPose> truth;  // per frame: the drawn head centre and tail tip
    std::vector<bool> still;      // per frame: the fish rests
};

RestingFishVideo planRestingFish(const RestingFishOptions& options);

// Frame i as 8-bit BGR; the fish's edges are drawn with their partial cover, so a shift of a
// fraction of a pixel changes them.
cv::Mat renderRestingFishFrame(const RestingFishOptions& options, int i);

// The floor without fish and noise, 8-bit grey.
cv::Mat restingFishFloorGrey(const RestingFishOptions& options);

// Writes the clip as MJPG; false when it cannot be written.
bool writeRestingFishVideo(const std::string& path, const RestingFishOptions& options);

// The clip as frames drawn when they are fetched.
class RestingFishFrames : public DrawnFrames {
public:
    explicit RestingFishFrames(const RestingFishOptions& options, std::string name = "resting fish");
};

}  // namespace velkor
