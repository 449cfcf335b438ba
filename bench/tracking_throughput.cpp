// Tracking throughput against a plain sequential decode of the same generated video, at two
// frame sizes and for an H.264 and an MJPG recording, and the start-up time of velkor-track.
// Usage: bench_tracking_throughput [frames]   (default 1000)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "synth/fish_video.h"
#include "tracking/frame_search.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long maxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void benchSize(int width, int height, int frames, const std::string& folder, const std::string& fourcc) {
    FishVideoOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.fourcc = fourcc;
    const std::string path = folder + "/fish_" + std::to_string(width) + "x" + std::to_string(height) +
                             (fourcc == "MJPG" ? ".avi" : ".mp4");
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
    // The empty tank as background: three captures of a fish that swims a loop can all hold it
    // on the same spot, which hides it there from any search.
    s.background.bcgdImg = emptyTankGrey(o);
    s.background.background_set = true;
    s.calibration.size_fish = truth.truth[0].area;

    const long rss_before = maxRssKiB();
    std::atomic<bool> never{false};
    const auto t0 = Clock::now();
    trackInto(s.results, makeTrackingJob(s.video, s.background, s.aquarium, s.calibration, s.results, false),
              never, nullptr);
    const double track_secs = seconds(t0, Clock::now());
    const double track_fps = static_cast<double>(s.results.head_marked.size()) / track_secs;
    const long rss_after = maxRssKiB();

    // Where the time goes, each stage alone on one thread over the first frames: the grey
    // conversion of decoded frames, and the window search over frames already grey.
    const int kept = std::min(frames, 200);
    std::vector<cv::Mat> colours(static_cast<std::size_t>(kept)), greys(colours.size());
    VideoSource first;
    first.open(path);
    for (int f = 0; f < kept; ++f) first.fetch(f, colours[static_cast<std::size_t>(f)]);
    for (std::size_t i = 0; i < colours.size(); ++i) toGrey(colours[i], greys[i]);
    // Into one buffer again and again, as the frame reader recycles its grey images.
    cv::Mat reused;
    const auto g0 = Clock::now();
    for (const cv::Mat& colour : colours) toGrey(colour, reused);
    const double grey_fps = kept / seconds(g0, Clock::now());
    FrameSearch::Settings settings;
    settings.boxarea = s.aquarium.boxarea;
    settings.aquabox = s.aquarium.aquabox;
    settings.size_fish = s.calibration.size_fish;
    FrameSearch search(s.background.bcgdImg, settings);
    FishPosition p;
    const auto w0 = Clock::now();
    for (const cv::Mat& grey : greys) search.search(grey, p);
    const double search_fps = kept / seconds(w0, Clock::now());
    constexpr int kReps = 20;
    const auto x0 = Clock::now();
    for (int i = 0; i < kReps; ++i) search.wholeFrameSearch(greys[static_cast<std::size_t>(kept / 3)], p);
    const double whole_ms = seconds(x0, Clock::now()) * 1000.0 / kReps;
    std::printf(
        "%s %dx%d, %d frames: decode %.1f fps, tracking %.1f fps, ratio %.2f; alone: grey conversion %.1f "
        "fps, "
        "search %.1f fps; whole-frame search %.2f ms; suspicious %zu; peak RSS %ld MiB before the run, %ld "
        "MiB "
        "after\n",
        fourcc.c_str(), width, height, decoded, decode_fps, track_fps, track_fps / decode_fps, grey_fps,
        search_fps, whole_ms, s.results.suspecious_frame.size(), rss_before / 1024, rss_after / 1024);
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const auto folder = std::filesystem::temp_directory_path() / "velkor-bench-tracking";
    std::filesystem::create_directories(folder);
    for (const char* fourcc : {"avc1", "MJPG"}) {
        benchSize(640, 480, frames, folder.string(), fourcc);
        benchSize(1280, 720, frames, folder.string(), fourcc);
    }
#ifdef VELKOR_TRACK_EXE
    // Start-up: loading the program and its libraries dominates a run that only prints help.
    constexpr int kStarts = 10;
    const std::string help = std::string("\"") + VELKOR_TRACK_EXE + "\" --help >/dev/null 2>&1";
    const auto s0 = Clock::now();
    for (int i = 0; i < kStarts; ++i) std::system(help.c_str());
    const double help_secs = seconds(s0, Clock::now()) / kStarts;
    const auto n0 = Clock::now();
    for (int i = 0; i < kStarts; ++i) std::system("true");
    const double shell_secs = seconds(n0, Clock::now()) / kStarts;
    std::printf("velkor-track --help: %.3f s per start (%.3f s beyond starting a shell)\n", help_secs,
                help_secs - shell_secs);
#endif
    std::filesystem::remove_all(folder);
    return 0;
}
