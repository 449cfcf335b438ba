// Time to build the background from a 640 x 480 generated video, per 100 frames, against
// decoding the same frames only (VideoSource fetched in order), for both rules and 30 or 100
// sampled frames.
//   bench_auto_background [frames=300]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/auto_background.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Gives the baseline that the background times are divided by. The video is opened before the
// clock starts, so only fetching is counted; -1 means it could not be opened.
double decodeOnly(const std::string& path, int frames) {
    velkor::VideoSource video;
    if (!video.openVideo(path).ok()) return -1;
    cv::Mat frame;
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f)
        if (!video.fetchFrame(f, frame).ok()) break;
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    // At least 10 frames, also when the argument is not a number.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const std::string path =
        (std::filesystem::temp_directory_path() / "velkor_bench_auto_background.avi").string();
    velkor::FishVideoOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = frames;
    o.noise_sigma = 4.0;
    o.vignetting = 0.3;
    o.rest_fraction = 0.8;
    if (!velkor::writeFishVideo(path, o)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double decode = decodeOnly(path, frames);
    std::printf("%d frames 640 x 480 MJPG: decode only %.3f s (%.3f s per 100 frames)\n", frames, decode,
                decode * 100.0 / frames);
    std::atomic<bool> never{false};
    // One source, opened outside the timed span, serves all four combinations of sample count and
    // rule.
    velkor::VideoSource video;
    if (!video.openVideo(path).ok()) return 1;
    for (int count : {30, 100}) {
        for (velkor::BackgroundRule rule :
             {velkor::BackgroundRule::MedianUnlessResting, velkor::BackgroundRule::Brightest}) {
            velkor::AutoBackgroundOptions options;
            options.count = count;
            options.rule = rule;
            // Only the autoBackground call lies between the two clock readings; describing and
            // printing the result come after.
            const auto start = Clock::now();
            const velkor::AutoBackgroundResult r = velkor::autoBackground(video, options, never, nullptr);
            const double secs = secondsSince(start);
            // Scaled by the length of the video, not by the number of sampled frames, so the rows
            // for 30 and 100 samples compare directly. With 300 frames, 0.9 s prints as 0.300 s
            // per 100 frames, and as 1.50 x if decoding took 0.6 s.
            std::printf("%-60s %.3f s per 100 frames, %.2f x decode only\n",
                        velkor::describeAutoBackground(r).c_str(), secs * 100.0 / frames, secs / decode);
        }
    }
    std::filesystem::remove(path);
    return 0;
}
