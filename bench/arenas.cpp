// Tracking every well of a generated plate in one pass against a plain sequential decode of the
// same video: a 96-well plate (12 x 8 wells of 100 px) and a 24-well plate (6 x 4 wells of 164 px),
// H.264. Decode and tracking alternate over five rounds and the median ratio is given; the
// per-well accuracy against the drawn fish is printed beside it.
// Usage: bench_arenas [frames]   (default 600)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "synth/plate_video.h"
#include "tracking/tracking.h"
#include "workset/arena_layout.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void benchPlate(const char* name, int rows, int cols, int cell, int frames, const std::string& folder) {
    PlateVideoOptions o;
    o.rows = rows;
    o.cols = cols;
    o.cell = cell;
    o.frames = frames;
    o.round_wells = true;
    o.fourcc = "avc1";
    const std::string path = folder + "/" + name + ".mp4";
    PlateVideo plan;
    if (!writePlateVideo(path, o, &plan)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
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
    auto trackFps = [&] {
        auto cap = std::make_shared<VideoSource>();
        cap->openVideo(path).ok();
        s.resetForVideo(cap, path);
        s.background.bcgdImg = emptyPlateGrey(o);
        s.background.background_set = true;
        Arena like;
        like.calibration.size_fish = plan.truth[0].truth[0].area;
        s.arenas = arenasFor(gridCells(cv::Rect(0, 0, cols * cell, rows * cell), rows, cols),
                             ArenaShape::Circle, like, s.video.num_frames);
        const std::atomic<bool> never{false};
        const auto t0 = Clock::now();
        trackInto(s.arenas, makeTrackingJob(s.video, s.background, s.arenas, false), never, nullptr);
        return frames / seconds(t0, Clock::now());
    };
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        const double d = round % 2 ? decodeFps() : 0, t = trackFps(), d2 = round % 2 ? d : decodeFps();
        ratios.push_back(t / d2);
    }
    std::sort(ratios.begin(), ratios.end());

    // Heads within a quarter of the fish's length, per well; the worst well is what matters.
    double worst = 1.0;
    int outside = 0, flagged = 0;
    for (std::size_t n = 0; n < s.arenas.size(); ++n) {
        const TrackResults& r = s.arenas[n].results;
        flagged += static_cast<int>(r.suspecious_frame.size());
        int near = 0;
        for (int f = 0; f < frames; ++f) {
            const FishPose& truth = plan.truth[n].truth[static_cast<std::size_t>(f)];
            const cv::Point head = r.headAt(f);
            outside += !insideArena(s.arenas[n], head);
            near += cv::norm(cv::Point2d(head) - truth.head) <= cv::norm(truth.head - truth.tail) / 4;
        }
        worst = std::min(worst, static_cast<double>(near) / frames);
    }
    std::printf(
        "%s (%dx%d, %d wells, %d frames): tracking / decode %.2f (median of 5); worst well %.1f %% of "
        "heads within a quarter length; %d heads outside their well; %d frames flagged\n",
        name, cols * cell, rows * cell, rows * cols, frames, ratios[ratios.size() / 2], 100 * worst, outside,
        flagged);
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    const auto folder = std::filesystem::temp_directory_path() / "velkor-bench-arenas";
    std::filesystem::create_directories(folder);
    benchPlate("plate96", 8, 12, 100, frames, folder.string());
    benchPlate("plate24", 4, 6, 164, frames, folder.string());
    std::filesystem::remove_all(folder);
    return 0;
}
