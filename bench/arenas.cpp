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

#include "setup/auto_background.h"
#include "setup/well_detection.h"
#include "synth/plate_video.h"
#include "synth/real_plate_video.h"
#include "tracking/tracking.h"
#include "workset/arena_layout.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Draws a plate video whose fish positions are kept in plan, times decoding and tracking of that
// file over five rounds, then scores the arenas left by the last tracking run against plan.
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
    // Opens a fresh VideoSource on each call, before the clock starts, so each measurement begins
    // at frame 0 and leaves out the opening. decoded is both the next frame to fetch and the count
    // so far; the first failed fetch ends the loop.
    auto decodeFps = [&path] {
        VideoSource plain;
        plain.openVideo(path).ok();
        cv::Mat frame;
        const auto d0 = Clock::now();
        int decoded = 0;
        while (plain.fetchFrame(decoded, frame).ok()) ++decoded;
        return decoded / seconds(d0, Clock::now());
    };
    // Declared outside trackFps because the accuracy loop further down reads the arenas that the
    // fifth round leaves in it.
    TrackingSession s;
    auto trackFps = [&] {
        auto cap = std::make_shared<VideoSource>();
        cap->openVideo(path).ok();
        s.resetForVideo(cap, path);
        // The background is the drawn plate without fish, set by hand, so neither the timing nor
        // the accuracy depends on building one from the video.
        s.background.bcgdImg = emptyPlateGrey(o);
        s.background.background_set = true;
        Arena like;
        // One size serves all the wells: the drawn area of the fish in well 0 at frame 0.
        like.calibration.size_fish = plan.truth[0].truth[0].area;
        // The grid covers the whole picture, so its cells match the drawn wells: 12 x 8 cells of
        // 100 px give 1200 x 800. The arenas are made anew in each round, before the clock starts.
        s.arenas = arenasFor(gridCells(cv::Rect(0, 0, cols * cell, rows * cell), rows, cols),
                             ArenaShape::Circle, like, s.video.num_frames);
        const std::atomic<bool> never{false};
        const auto t0 = Clock::now();
        // makeTrackingJob runs inside the timed span here, so preparing the job counts as tracking
        // time. never stays false, so no cancel is requested.
        trackInto(s.arenas, makeTrackingJob(s.video, s.background, s.arenas, false), never, nullptr);
        return frames / seconds(t0, Clock::now());
    };
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        // Odd rounds decode first and even rounds track first, so a drift in machine speed does
        // not favour one side. The initialisers run left to right: in round 0, d is a placeholder
        // 0, t is measured, then d2; in round 1, d is measured, then t, and d2 copies d. Each
        // round thus decodes once and tracks once.
        const double d = round % 2 ? decodeFps() : 0, t = trackFps(), d2 = round % 2 ? d : decodeFps();
        // Tracking at 150 frames/s against decoding at 300 gives 0.50; higher is better.
        ratios.push_back(t / d2);
    }
    std::sort(ratios.begin(), ratios.end());

    // Heads within a quarter of the fish's length, per well; the worst well is what matters.
    double worst = 1.0;
    int outside = 0, flagged = 0;
    // Arena n is compared with drawn well n, so the grid cells and plan.truth must list the wells
    // in the same order.
    for (std::size_t n = 0; n < s.arenas.size(); ++n) {
        const TrackResults& r = s.arenas[n].results;
        // Summed over the wells, so a frame flagged in three wells adds three.
        flagged += static_cast<int>(r.suspecious_frame.size());
        int near = 0;
        for (int f = 0; f < frames; ++f) {
            const FishPose& truth = plan.truth[n].truth[static_cast<std::size_t>(f)];
            const cv::Point head = r.headAt(f);
            outside += !insideArena(s.arenas[n], head);
            // The limit follows the straight head-to-tail distance in this very frame: 40 px apart
            // allows an error of 10 px. The comparison adds 1 or 0.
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

// A real-like plate (H.264, compressed frames, resting larvae, one empty well): its wells found on
// the automatic background, every well tracked with the tail tip, against a plain decode; then
// per well the share of heads and tips within min(5 px, a quarter of the larva's length).
void benchRealPlate(const char* name, RealPlateOptions o, int frames, const std::string& folder) {
    o.frames = frames;
    o.fourcc = "avc1";
    const std::string path = folder + "/" + name + ".mp4";
    RealPlate plan;
    if (!writeRealPlateVideo(path, o, &plan)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    auto cap = std::make_shared<VideoSource>();
    cap->openVideo(path).ok();
    const std::atomic<bool> never{false};
    AutoBackgroundOptions bg_options;
    // The background is built once, before any timing, from the same VideoSource that the session
    // tracks from later.
    const AutoBackgroundResult bg = autoBackground(*cap, bg_options, never, nullptr);
    const FoundWells wells = detectWells(bg.background);
    double worst_centre = 0;
    // Pairs found and drawn wells by index and stops at the shorter list, since this runs before
    // the counts are known to agree.
    for (std::size_t n = 0; n < wells.centres.size() && n < plan.wells.size(); ++n)
        worst_centre = std::max(worst_centre, cv::norm(wells.centres[n] - plan.wells[n].centre));
    // The table at the end indexes s.arenas by drawn well, so the run goes on only when the counts
    // match. On this early return the video stays until main removes the folder.
    if (wells.status != WellDetection::Found || wells.wells.size() != plan.wells.size()) {
        std::printf("%s: wells not found (%s)\n", name, wells.detail.c_str());
        return;
    }
    TrackingSession s;
    s.resetForVideo(cap, path);
    s.background.bcgdImg = bg.background;
    s.background.background_set = true;
    Arena like;
    // Fixed size and threshold, the same for every well and all three plates, rather than values
    // taken from the drawn larvae.
    like.calibration.size_fish = 45;
    like.calibration.bin_threshold = 30;
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        VideoSource plain;
        plain.openVideo(path).ok();
        cv::Mat frame;
        auto t0 = Clock::now();
        int decoded = 0;
        while (plain.fetchFrame(decoded, frame).ok()) ++decoded;
        const double decode_fps = decoded / seconds(t0, Clock::now());
        s.arenas = arenasFor(wells.wells, wells.shape, like, s.video.num_frames);
        // The job is made and adjusted before t0 is read again, so unlike in benchPlate only
        // trackInto is timed.
        TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
        job.search_inside_aquarium = true;
        job.tail_rule = TailRule::Tip;
        t0 = Clock::now();
        trackInto(s.arenas, job, never, nullptr);
        // 300 frames in 2 s is 150 frames/s; over a decode rate of 300 that stores 0.50.
        ratios.push_back(frames / seconds(t0, Clock::now()) / decode_fps);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "%s (%d wells, %d frames): wells found, worst centre %.2f px; tracking / decode %.2f (median of 3)\n",
        name, o.rows * o.cols, frames, worst_centre, ratios[1]);
    std::printf("  well  length  resting  heads  tips  lost\n");
    for (std::size_t n = 0; n < plan.wells.size(); ++n) {
        const TrackResults& r = s.arenas[n].results;
        const RealPlateWell& well = plan.wells[n];
        // Without a larva there is no true position to compare with, so only the lost count is
        // shown; here a count near the number of frames is the good outcome.
        if (!well.occupied) {
            std::printf("  %4zu  empty           lost in %zu of %d frames\n", n + 1,
                        r.suspecious_frame.size(), frames);
            continue;
        }
        int heads = 0, tips = 0;
        for (int f = 0; f < frames; ++f) {
            const RealPlateFrameTruth& t = plan.truth[n][static_cast<std::size_t>(f)];
            // A 12 px larva gets a limit of 3 px; from 20 px upwards the limit stays at 5.
            const double limit = std::min(5.0, well.length / 4);
            heads += cv::norm(cv::Point2d(r.headAt(f)) - t.head) <= limit;
            tips += cv::norm(cv::Point2d(r.tailAt(f)) - t.tip) <= limit;
        }
        std::printf("  %4zu  %6.1f  %7s  %5.1f  %4.1f  %4zu\n", n + 1, well.length, well.resting ? "yes" : "",
                    100.0 * heads / frames, 100.0 * tips / frames, r.suspecious_frame.size());
    }
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 10, which also keeps the divisions by
    // frames valid.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    const auto folder = std::filesystem::temp_directory_path() / "velkor-bench-arenas";
    std::filesystem::create_directories(folder);
    // The real-like plates stop at 300 frames even when more are asked for: the default 600 gives
    // 300 here and 600 for the two plates below.
    benchRealPlate("real-plate96", realPlate96(), std::min(frames, 300), folder.string());
    benchRealPlate("real-plate48", realPlate48(), std::min(frames, 300), folder.string());
    benchRealPlate("real-plate24", realPlate24(), std::min(frames, 300), folder.string());
    benchPlate("plate96", 8, 12, 100, frames, folder.string());
    benchPlate("plate24", 4, 6, 164, frames, folder.string());
    std::filesystem::remove_all(folder);
    return 0;
}
