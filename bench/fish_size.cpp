// How the search copes with the fish's size: generated fish from 10 to 600 pixels long (snout to
// tail tip) in 640 x 480, 1920 x 1080 and 3840 x 2160 frames, where the fish fits, each tracked
// from frame 0 with the size and threshold a user would calibrate on that frame. Prints per case
// the share of frames flagged and the head's error (median and 95th percentile) as a share of
// the fish's length, over every frame as the run reports it.
// Usage: bench_fish_size [--old] [--whole-frame] [--frames N] [--length L] [--width W]
//                        [--fixed-up-to S]
//   --old          the search as it was before its pixel sizes followed the fish's
//   --whole-frame  every frame searched anew over the whole frame (the first frame's search, and
//                  that of every frame after a lost one), instead of a tracking run
//   --frames       frames per case (default 60)
//   --length, --width   only the cases of that fish length or frame width
//   --fixed-up-to  the fish size up to which the search keeps its pixel sizes (default 200)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calibration/auto_threshold.h"
#include "calibration/size_calibration.h"
#include "synth/fish_frames.h"
#include "synth/fish_video.h"
#include "tracking/frame_search.h"
#include "tracking/tracking.h"

namespace {

using namespace velkor;

struct CaseResult {
    int frames = 0;
    int flagged = 0;
    int size_fish = 0;
    int threshold = 0;
    double median = 0.0, p95 = 0.0, worst = 0.0;  // head error as a share of the length
    double seconds = 0.0;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double last = static_cast<double>(v.size() - 1);
    return v[static_cast<std::size_t>(std::lround(q * last))];
}

CaseResult runCase(int width, int height, double length, int frames, const SearchTuning& tuning,
                   bool whole_frame) {
    FishVideoOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.fish_length = length;
    o.speed = std::max(1.5, 0.15 * length);
    const FishVideo plan = planFishVideo(o);
    const cv::Mat background = emptyTankGrey(o);

    // The calibration a user makes on the first frame: the automatic threshold, and the fish's
    // pixels counted at it inside the aquarium.
    cv::Mat grey, diff, binary;
    toGrey(renderFishFrame(o, 0), grey);
    const int threshold = autoThreshold(grey, background, plan.tank).threshold;
    binaryPreview(grey, background, plan.tank, threshold, diff, binary);
    const int size_fish = sizeStatistics(diff, binary).size_fish;

    TrackingJob job;
    job.source = std::make_shared<FishFrames>(o);
    job.frame_size = cv::Size(width, height);
    job.num_frames = frames;
    job.background = background;
    job.boxarea = cv::Rect(0, 0, width, height);
    job.tuning = tuning;
    ArenaJob arena;
    arena.aquabox = plan.tank;
    arena.size_fish = size_fish;
    arena.bin_threshold = threshold;
    job.arenas = {arena};

    CaseResult r;
    r.size_fish = size_fish;
    r.threshold = threshold;
    std::vector<double> errors;
    TrackingObserver observer;
    observer.tracked = [&](const TrackedFrame& t) {
        const FishPose& truth = plan.truth[static_cast<std::size_t>(t.frame)];
        errors.push_back(std::hypot(t.head.x - truth.head.x, t.head.y - truth.head.y) / length);
        r.flagged += t.lost;
        ++r.frames;
    };
    const auto t0 = std::chrono::steady_clock::now();
    if (whole_frame) {
        // Each frame searched anew over the whole frame, as the first frame and every frame after
        // a lost one are.
        FrameSearch::Settings settings;
        settings.boxarea = job.boxarea;
        settings.aquabox = arena.aquabox;
        settings.size_fish = size_fish;
        settings.bin_threshold = threshold;
        settings.tuning = tuning;
        FrameSearch search(background, settings);
        FishPosition previous;
        for (int f = 0; f < frames; ++f) {
            toGrey(renderFishFrame(o, f), grey);
            TrackedFrame t;
            t.frame = f;
            FishPosition p;
            t.lost = !search.wholeFrameSearch(grey, p);
            if (t.lost) p = previous;
            t.head = p.head;
            t.tail = p.tail;
            previous = p;
            observer.tracked(t);
        }
    } else {
        const std::atomic<bool> never{false};
        tracking(job, never, observer);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.median = quantile(errors, 0.5);
    r.p95 = quantile(errors, 0.95);
    r.worst = errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end());
    return r;
}

// A fish fits a frame when it can turn round in it with room to swim.
bool fits(double length, int width, int height) { return 2.5 * length <= std::min(width, height); }

// The search as it was before its pixel sizes followed the fish's.
SearchTuning oldTuning() {
    SearchTuning t;
    t.foreground_outline_band = 0.0;
    t.window_max_side_per_root = 0.0;
    t.fixed_sizes_up_to = std::numeric_limits<int>::max();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    bool old = false, whole_frame = false;
    int frames = 60;
    double only_length = 0;
    int only_width = 0;
    int fixed_up_to = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--old"))
            old = true;
        else if (!std::strcmp(argv[i], "--whole-frame"))
            whole_frame = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(2, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--length") && i + 1 < argc)
            only_length = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--width") && i + 1 < argc)
            only_width = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--fixed-up-to") && i + 1 < argc)
            fixed_up_to = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--old] [--whole-frame] [--frames N] [--length L] [--width W] "
                         "[--fixed-up-to S]\n",
                         argv[0]);
            return 2;
        }
    }
    SearchTuning tuning = old ? oldTuning() : SearchTuning();
    if (fixed_up_to >= 0) tuning.fixed_sizes_up_to = fixed_up_to;
    const double lengths[] = {10, 20, 40, 58, 100, 170, 300, 600};
    const cv::Size sizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
    std::printf(
        "%s search, %d frames per case; flagged %%, head error median %% / p95 %% (max %%) of length\n",
        old ? "old" : "current", frames);
    std::printf("%7s %11s %9s %5s %9s %9s %9s %9s %8s\n", "length", "frame", "size_fish", "thr", "flagged",
                "median", "p95", "max", "seconds");
    for (double length : lengths) {
        if (only_length > 0 && length != only_length) continue;
        for (const cv::Size& s : sizes) {
            if (only_width > 0 && s.width != only_width) continue;
            if (!fits(length, s.width, s.height)) continue;
            const CaseResult r = runCase(s.width, s.height, length, frames, tuning, whole_frame);
            std::printf("%7.0f %5dx%-5d %9d %5d %8.1f%% %8.1f%% %8.1f%% %8.1f%% %8.1f\n", length, s.width,
                        s.height, r.size_fish, r.threshold, 100.0 * r.flagged / std::max(1, r.frames),
                        100.0 * r.median, 100.0 * r.p95, 100.0 * r.worst, r.seconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
