// Tracking throughput against a plain sequential decode of the same generated video.
// Usage: bench_tracking_throughput [frames]   (default 1000)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "setup/background_model.h"
#include "synth/fish_video.h"
#include "tracking/frame_search.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long maxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void benchSize(int width, int height, int frames, const std::string& folder) {
    FishVideoOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    const std::string path = folder + "/fish_" + std::to_string(width) + "x" + std::to_string(height) + ".avi";
    FishVideo truth;
    if (!writeFishVideo(path, o, &truth)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }

    VideoSource plain;
    plain.open(path);
    cv::Mat frame;
    const auto d0 = Clock::now();
    int decoded = 0;
    while (plain.fetch(decoded, frame)) ++decoded;
    const double decode_fps = decoded / seconds(d0, Clock::now());

    auto cap = std::make_shared<VideoSource>();
    cap->open(path);
    TrackingSession s;
    s.resetForVideo(cap, path);
    cv::Mat* slots[] = {&s.background.bcgd1st, &s.background.bcgd2nd, &s.background.bcgd3rd};
    const int picks[] = {frames / 6, frames / 2, frames * 5 / 6};
    for (int k = 0; k < 3; ++k) {
        cap->fetch(picks[k], frame);
        toGrey(frame, *slots[k]);
    }
    s.background.bcgd1st_set = s.background.bcgd2nd_set = s.background.bcgd3rd_set = true;
    createBackground(s.background);
    s.calibration.size_fish = truth.truth[0].area;

    const long rss_before = maxRssKiB();
    std::atomic<bool> never{false};
    const auto t0 = Clock::now();
    trackInto(s.results, makeTrackingJob(s.video, s.background, s.aquarium, s.calibration, s.results, false), never,
              nullptr);
    const double track_secs = seconds(t0, Clock::now());
    const double track_fps = static_cast<double>(s.results.head_marked.size()) / track_secs;
    const long rss_after = maxRssKiB();

    cv::Mat grey;
    cap->fetch(frames / 3, frame);
    toGrey(frame, grey);
    FrameSearch::Settings settings;
    settings.boxarea = s.aquarium.boxarea;
    settings.aquabox = s.aquarium.aquabox;
    settings.size_fish = s.calibration.size_fish;
    FrameSearch search(s.background.bcgdImg, settings);
    FishPosition p;
    search.wholeFrameSearch(grey, p);
    constexpr int kReps = 20;
    const auto w0 = Clock::now();
    for (int i = 0; i < kReps; ++i) search.wholeFrameSearch(grey, p);
    const double whole_ms = seconds(w0, Clock::now()) * 1000.0 / kReps;

    std::printf("%dx%d, %d frames: decode %.1f fps, tracking %.1f fps, ratio %.2f; whole-frame search %.2f ms; "
                "suspicious %zu; peak RSS %ld MiB before the run, %ld MiB after\n",
                width, height, decoded, decode_fps, track_fps, track_fps / decode_fps, whole_ms,
                s.results.suspecious_frame.size(), rss_before / 1024, rss_after / 1024);
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const auto folder = std::filesystem::temp_directory_path() / "velkor-bench-tracking";
    std::filesystem::create_directories(folder);
    benchSize(640, 480, frames, folder.string());
    benchSize(1280, 720, frames, folder.string());
    std::filesystem::remove_all(folder);
    return 0;
}
