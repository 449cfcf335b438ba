#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calibration/auto_threshold.h"
#include "calibration/size_calibration.h"
#include "synth/fish_frames.h"
#include "synth/fish_video.h"
#include "tracking/tracking.h"

namespace velkor {
namespace {

struct RunResult {
    double flagged = 0.0;            // share of the frames
    double median = 0.0, p95 = 0.0;  // head error as a share of the fish's length
};

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::lround(q * static_cast<double>(v.size() - 1)))];
}

// A generated fish of the given length (snout to tail tip) tracked from frame 0 over frames
// drawn when they are read, with the threshold and size a user would calibrate on frame 0.
RunResult trackFish(double length, cv::Size frame, int frames) {
    FishVideoOptions o;
    o.width = frame.width;
    o.height = frame.height;
    o.frames = frames;
    o.fish_length = length;
    o.speed = std::max(1.5, 0.15 * length);
    const FishVideo plan = planFishVideo(o);
    const cv::Mat background = emptyTankGrey(o);
    cv::Mat grey, diff, binary;
    toGrey(renderFishFrame(o, 0), grey);
    ArenaJob arena;
    arena.aquabox = plan.tank;
    arena.bin_threshold = autoThreshold(grey, background, plan.tank).threshold;
    binaryPreview(grey, background, plan.tank, arena.bin_threshold, diff, binary);
    arena.size_fish = sizeStatistics(diff, binary).size_fish;

    TrackingJob job;
    job.source = std::make_shared<FishFrames>(o);
    job.frame_size = frame;
    job.num_frames = frames;
    job.background = background;
    job.boxarea = cv::Rect(cv::Point(), frame);
    job.arenas = {arena};
    RunResult r;
    std::vector<double> errors;
    int lost = 0;
    TrackingObserver observer;
    observer.tracked = [&](const TrackedFrame& t) {
        const cv::Point2d truth = plan.truth[static_cast<std::size_t>(t.frame)].head;
        errors.push_back(std::hypot(t.head.x - truth.x, t.head.y - truth.y) / length);
        lost += t.lost;
    };
    const std::atomic<bool> never{false};
    EXPECT_EQ(tracking(job, never, observer), TrackingStatus::EndOfVideo);
    if (errors.size() != static_cast<std::size_t>(frames)) {
        ADD_FAILURE() << errors.size() << " frames tracked";
        r.flagged = 1.0;
        return r;
    }
    r.flagged = static_cast<double>(lost) / frames;
    r.median = quantile(errors, 0.5);
    r.p95 = quantile(errors, 0.95);
    return r;
}

// Every fish is found in every frame, and its head is found as near, relative to its length, at
// every length and frame size: the search's pixel sizes grow with the fish. Large fish were lost
// in every frame (the whole-frame test asked for more standing-out pixels than an evenly dark
// fish's outline gives) and their heads slid back along the body; a tiny fish in a large frame
// was lost among the noise of a window made for the frame rather than for the fish.
TEST(FishSize, EveryLengthIsFoundAndItsHeadAsNearForItsLength) {
    struct Case {
        double length;
        cv::Size frame;
        int frames;
        double median, p95;  // largest head error allowed, as a share of the length
    };
    const Case cases[] = {
        // Fish covering up to 200 pixels (about 30 long) keep the search's sizes as they always
        // were; their head is the truncated centroid of a blob of a few pixels, within one or two.
        {10, {640, 480}, 24, 0.2, 0.3},
        {10, {3840, 2160}, 12, 0.2, 0.3},  // the window shrinks to a tiny fish
        {20, {640, 480}, 24, 0.05, 0.1},
        // Larger fish: the targets.
        {40, {640, 480}, 24, 0.03, 0.08},
        {58, {1920, 1080}, 24, 0.03, 0.08},
        {100, {1920, 1080}, 24, 0.03, 0.08},
        {170, {640, 480}, 24, 0.03, 0.08},  // the window grows to hold it
        {300, {1920, 1080}, 24, 0.03, 0.08},
        {600, {3840, 2160}, 12, 0.03, 0.08},
    };
    for (const Case& c : cases) {
        const RunResult r = trackFish(c.length, c.frame, c.frames);
        const std::string what = std::to_string(static_cast<int>(c.length)) + " px fish in " +
                                 std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height);
        EXPECT_LT(r.flagged, 0.01) << what;
        EXPECT_LE(r.median, c.median) << what;
        EXPECT_LE(r.p95, c.p95) << what;
    }
}

}  // namespace
}  // namespace velkor
