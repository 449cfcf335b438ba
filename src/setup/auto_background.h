#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/frame_source.h"

namespace velkor {

// How the grey values a pixel shows over the sampled frames become its background value.
enum class BackgroundRule {
    Brightest,            // the brightest value: removes a dark fish that left the pixel once, but
                          // lifts the whole background by the top of the noise
    MedianUnlessResting,  // the median, except where the brightest tenth of the frames stands
                          // clearly above it: there the fish rested, and the brightest tenth is
                          // the floor it covered
};

struct AutoBackgroundOptions {
    int first = 0;   // first frame of the range sampled
    int last = -1;   // last frame of the range (inclusive); -1: the video's last frame
    int count = 30;  // frames sampled, spread evenly over the range (all of them when fewer)
    BackgroundRule rule = BackgroundRule::MedianUnlessResting;
    // A bright fish is removed as a dark one is, with brightest and darkest swapped.
    FishContrast fish = FishContrast::Dark;
};

enum class AutoBackgroundStatus {
    Built,
    CannotOpen,    // the file is not a readable video
    EmptyRange,    // first beyond last, or beyond the video's end
    TooFewFrames,  // fewer than two frames of the range could be read
    FramesDiffer,  // a frame of another size than the first
    Cancelled,
};

struct AutoBackgroundResult {
    AutoBackgroundStatus status = AutoBackgroundStatus::CannotOpen;
    cv::Mat background;  // 8-bit grey, the frame size; empty unless Built
    BackgroundRule rule = BackgroundRule::MedianUnlessResting;
    FishContrast fish = FishContrast::Dark;
    int frames_used = 0;      // frames that went into the background
    int first = 0, last = 0;  // the range the frames came from (inclusive)
    // The range asked for, when it held a single frame and the whole video was sampled instead.
    std::optional<std::pair<int, int>> widened_from;
    bool one_pass = false;   // the range was decoded through, as its cheap frames were too few
    int resting_pixels = 0;  // pixels where a resting fish was removed (MedianUnlessResting)
    // Places (pixel rectangles) where a fish stays in every sample, so the background still holds
    // it there (MedianUnlessResting); the search cannot tell it from the floor at those places.
    std::vector<cv::Rect> held;
};

// Builds a background of the empty aquarium from frames spread over a range of source, read as
// planBackgroundSamples plans; a range of a single frame is widened to the whole video. cancel is
// checked before every frame read; progress gets 0 ... 100 as the frames are read. It reads
// through a copy of its own of source, so the caller's own is never touched.
AutoBackgroundResult autoBackground(const FrameSource& source, const AutoBackgroundOptions& options,
                                    const std::atomic<bool>& cancel,
                                    const std::function<void(int)>& progress);

// The per-pixel combination of grey frames of one size (at least one), as seen by asDarkFish.
// resting_pixels, when given, receives the number of pixels the resting-fish exception applied to;
// held, the places where a fish stayed in every frame.
cv::Mat combineBackgroundFrames(const std::vector<cv::Mat>& greys, BackgroundRule rule,
                                int* resting_pixels = nullptr, std::vector<cv::Rect>* held = nullptr);

// The frame indices sampled from first ... last (inclusive): count of them, evenly spread,
// first and last included; every frame when the range holds no more than count.
std::vector<int> backgroundSampleFrames(int first, int last, int count);

// The frames a background is built from and how they are read. Fetched one by one, frames that
// decode from a key frame far back would cost more than decoding the whole range, so each
// sample moves to the nearest frame that decodes alone (cost(f) == 1). When too few of those lie
// in the range, the samples come in groups, each decoded on from one of them through a short
// run; with fewer than three, the range is decoded in one pass.
struct BackgroundSamples {
    std::vector<int> frames;  // ascending
    bool one_pass = false;    // decode every frame from first to the last sample
};
BackgroundSamples planBackgroundSamples(int first, int last, int count, const std::function<int(int)>& cost);

// A short English description for a log line, e.g. "median of 30 frames (0-959), 412 pixels
// of a resting fish taken from the brightest frames".
std::string describeAutoBackground(const AutoBackgroundResult& result);

// The held places of a result, e.g. "a fish never leaves x 110-160, y 150-166 in frames 0-89: the
// background holds it there and the search may not find it"; empty when there are none.
std::string describeHeldPlaces(const AutoBackgroundResult& result);

}  // namespace velkor
