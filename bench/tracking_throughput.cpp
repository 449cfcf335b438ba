// Tracking throughput against a plain sequential decode of the same generated video, at two
// frame sizes and for an H.264 and an MJPG recording; velkor-track's own runs, its default path
// (automatic background) beside a fixed background, against the same decode; its peak memory on
// each video; and the start-up time of velkor-track. Decode and tracking alternate over nine rounds, and the
// median of the nine ratios is given, since both share a machine whose load changes. Tracking with
// the tail tip traced is timed beside the body's end in the same rounds, on the fish videos and
// on a generated larva.
// Usage: bench_tracking_throughput [frames]   (default 1000)
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "synth/fish_video.h"
#include "synth/larva_video.h"
#include "tracking/frame_search.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs velkor-track on the video with the given options and returns its wall time in seconds (0
// when it cannot be run or fails), and its peak memory in KiB. The memory is read from the
// running process itself: the resource usage a parent gets back would also count this program's
// own memory, which the child starts from.
double runTracker([[maybe_unused]] const std::string& video,
                  [[maybe_unused]] std::vector<std::string> options,
                  [[maybe_unused]] long* peak_kib = nullptr) {
#ifdef VELKOR_TRACK_EXE
    const std::string out = video + "_res.txt";
    std::vector<std::string> args = {VELKOR_TRACK_EXE, video, "--quiet", "--out", out};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    const std::string status_file = "/proc/" + std::to_string(child) + "/status";
    long peak = 0;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (peak_kib) {
            std::ifstream in(status_file);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::atol(line.c_str() + 6));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double took = seconds(t0, Clock::now());
    std::filesystem::remove(out);
    if (peak_kib) *peak_kib = peak;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : 0;
#else
    return 0;
#endif
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The time velkor-track takes to start and print its help, which each timed run also spends.
double trackerStartSeconds() {
#ifdef VELKOR_TRACK_EXE
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        std::system((std::string("\"") + VELKOR_TRACK_EXE + "\" --help >/dev/null 2>&1").c_str());
        starts.push_back(seconds(t0, Clock::now()));
    }
    return median(starts);
#else
    return 0;
#endif
}

constexpr int kRounds = 9;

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

    // One round: a plain decode of every frame, then a tracking run, each over the whole video.
    auto decodeFps = [&path] {
        VideoSource plain;
        plain.openVideo(path).ok();
        cv::Mat frame;
        const auto d0 = Clock::now();
        int decoded = 0;
        while (plain.fetchFrame(decoded, frame).ok()) ++decoded;
        return decoded / seconds(d0, Clock::now());
    };
    TrackingSession s;
    size_t flagged = 0;
    auto trackFps = [&](TailRule rule) {
        auto cap = std::make_shared<VideoSource>();
        cap->openVideo(path).ok();
        s.resetForVideo(cap, path);
        // The empty tank as background: three captures of a fish that swims a loop can all hold
        // it on the same spot, which hides it there from any search.
        s.background.bcgdImg = emptyTankGrey(o);
        s.background.background_set = true;
        s.arena().calibration.size_fish = truth.truth[0].area;
        std::atomic<bool> never{false};
        const auto t0 = Clock::now();
        TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
        job.tail_rule = rule;
        trackInto(s.arenas, job, never, nullptr);
        flagged = s.arena().results.suspecious_frame.size();
        return static_cast<double>(s.arena().results.head_marked.size()) / seconds(t0, Clock::now());
    };
    // Every other round tracks first, so that neither side always follows the other.
    std::vector<double> ratios, tip_ratios;
    double decode_fps = 0, track_fps = 0;
    for (int round = 0; round < kRounds; ++round) {
        double d = 0, t = 0, tip = 0;
        if (round % 2 == 0) {
            d = decodeFps();
            t = trackFps(TailRule::BodyEnd);
            tip = trackFps(TailRule::Tip);
        } else {
            tip = trackFps(TailRule::Tip);
            t = trackFps(TailRule::BodyEnd);
            d = decodeFps();
        }
        ratios.push_back(t / d);
        tip_ratios.push_back(tip / t);
        decode_fps = std::max(decode_fps, d);
        track_fps = std::max(track_fps, t);
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::string rounds;
    for (double r : ratios) {
        char text[16];
        std::snprintf(text, sizeof text, " %.2f", r);
        rounds += text;
    }

    // Where the time goes, each stage alone on one thread over the first frames: the grey
    // conversion of decoded frames, and the window search over frames already grey.
    const int kept = std::min(frames, 200);
    std::vector<cv::Mat> colours(static_cast<std::size_t>(kept)), greys(colours.size());
    VideoSource first;
    first.openVideo(path).ok();
    for (int f = 0; f < kept; ++f) first.fetchFrame(f, colours[static_cast<std::size_t>(f)]).ok();
    for (std::size_t i = 0; i < colours.size(); ++i) toGrey(colours[i], greys[i]);
    // Into one buffer again and again, as the frame reader recycles its grey images.
    cv::Mat reused;
    const auto g0 = Clock::now();
    for (const cv::Mat& colour : colours) toGrey(colour, reused);
    const double grey_fps = kept / seconds(g0, Clock::now());
    FrameSearch::Settings settings;
    settings.boxarea = s.arena().aquarium.boxarea;
    settings.aquabox = s.arena().aquarium.aquabox;
    settings.size_fish = s.arena().calibration.size_fish;
    FrameSearch search(s.background.bcgdImg, settings);
    FishPosition p;
    const auto w0 = Clock::now();
    for (const cv::Mat& grey : greys) search.search(grey, p);
    const double search_fps = kept / seconds(w0, Clock::now());
    constexpr int kReps = 20;
    const auto x0 = Clock::now();
    for (int i = 0; i < kReps; ++i) search.wholeFrameSearch(greys[static_cast<std::size_t>(kept / 3)], p);
    const double whole_ms = seconds(x0, Clock::now()) * 1000.0 / kReps;
    // velkor-track as a user runs it: its default path (automatic background and fish size) and the
    // fixed one (three background frames, the size given), each against a plain decode of the
    // same frames in the same round, with the program's start-up taken off.
    const double start = trackerStartSeconds();
    std::vector<double> default_ratios, fixed_ratios;
    long peak = 0;
    const std::vector<std::string> fixed = {"--background-frames", "0,1,2", "--fish-size",
                                            std::to_string(truth.truth[0].area)};
    for (int round = 0; round < 3; ++round) {
        const double decode_secs = frames / decodeFps();
        const double default_secs = runTracker(path, {}) - start;
        const double fixed_secs = runTracker(path, fixed, &peak) - start;
        default_ratios.push_back(default_secs > 0 ? decode_secs / default_secs : 0);
        fixed_ratios.push_back(fixed_secs > 0 ? decode_secs / fixed_secs : 0);
    }
    std::printf(
        "%s %dx%d, %d frames: tracking / decode %.2f (rounds%s; best decode %.1f fps, best tracking %.1f "
        "fps); tail tip / body end %.2f; velkor-track / decode: default path %.2f, fixed background %.2f; "
        "alone: grey conversion "
        "%.1f fps, search %.1f fps; whole-frame search %.2f ms; suspicious %zu; velkor-track peak RSS %ld "
        "MiB\n",
        fourcc.c_str(), width, height, frames, sorted[sorted.size() / 2], rounds.c_str(), decode_fps,
        track_fps, median(tip_ratios), median(default_ratios), median(fixed_ratios), grey_fps, search_fps,
        whole_ms, flagged, peak / 1024);
    std::fflush(stdout);
    std::filesystem::remove(path);
}

// A larva resting and swimming bouts, tracked with the tail tip traced and with the body's end,
// alternating over the rounds.
void benchLarva(int frames, const std::string& folder) {
    LarvaVideoOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = frames;
    o.head = cv::Point2d(300, 250);
    o.bouts.clear();
    for (int start = 20; start + 15 <= frames; start += 80) {
        for (LarvaBout b : LarvaVideoOptions::defaultBouts()) {
            b.start += start - 20;
            b.speed = 0;
            b.turn_deg = (start / 80) % 2 ? -90 : 90;
            if (b.start + b.frames <= frames) o.bouts.push_back(b);
        }
    }
    const std::string path = folder + "/larva.avi";
    LarvaVideo plan;
    if (!writeLarvaVideo(path, o, &plan)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    auto trackFps = [&](TailRule rule) {
        auto cap = std::make_shared<VideoSource>();
        cap->openVideo(path).ok();
        TrackingSession s;
        s.resetForVideo(cap, path);
        s.background.bcgdImg = larvaFloorGrey(o);
        s.background.background_set = true;
        s.arena().calibration.size_fish = plan.area;
        TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
        job.tail_rule = rule;
        std::atomic<bool> never{false};
        const auto t0 = Clock::now();
        trackInto(s.arenas, job, never, nullptr);
        return static_cast<double>(s.arena().results.head_marked.size()) / seconds(t0, Clock::now());
    };
    std::vector<double> ratios;
    double body_fps = 0, tip_fps = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool tip_first = round % 2 == 1;
        const double a = trackFps(tip_first ? TailRule::Tip : TailRule::BodyEnd);
        const double b = trackFps(tip_first ? TailRule::BodyEnd : TailRule::Tip);
        const double tip = tip_first ? a : b, body = tip_first ? b : a;
        ratios.push_back(tip / body);
        body_fps = std::max(body_fps, body);
        tip_fps = std::max(tip_fps, tip);
    }
    std::printf(
        "larva 640x480, %d frames: tracking with the tail tip / with the body's end %.2f (best %.1f fps "
        "tip, %.1f fps body end)\n",
        frames, median(ratios), tip_fps, body_fps);
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const auto folder = std::filesystem::temp_directory_path() / "velkor-bench-tracking";
    std::filesystem::create_directories(folder);
    benchLarva(std::min(frames, 400), folder.string());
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
