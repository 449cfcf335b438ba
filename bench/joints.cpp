// Midline joints of every frame (body mask from the background difference, then the joints)
// against tracking the same frames.
// Usage: bench_joints [frames]   (default 1000)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "analysis/joints.h"
#include "setup/background_model.h"
#include "synth/fish_video.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const auto folder = std::filesystem::temp_directory_path() / "velkor-bench-joints";
    std::filesystem::create_directories(folder);
    FishVideoOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = frames;
    const std::string path = (folder / "fish.avi").string();
    FishVideo truth;
    if (!writeFishVideo(path, o, &truth)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }

    auto cap = std::make_shared<VideoSource>();
    cap->openVideo(path).ok();
    TrackingSession s;
    s.resetForVideo(cap, path);
    cv::Mat frame;
    // Pointers to the session's own three images, so toGrey in the loop below fills the background
    // captures in place.
    cv::Mat* slots[] = {&s.background.bcgd1st, &s.background.bcgd2nd, &s.background.bcgd3rd};
    // With 1000 frames these are 166, 500 and 833; with the minimum of 10 they are 1, 5 and 8, so
    // the picks stay distinct and within the video.
    const int picks[] = {frames / 6, frames / 2, frames * 5 / 6};
    for (int k = 0; k < 3; ++k) {
        cap->fetchFrame(picks[k], frame).ok();
        toGrey(frame, *slots[k]);
    }
    // The captures are filled and flagged before createBackground is called; the bcgdImg of this
    // same background is what bodyMask later subtracts from.
    s.background.bcgd1st_set = s.background.bcgd2nd_set = s.background.bcgd3rd_set = true;
    createBackground(s.background);
    // The fish size comes from the generator's record of the first frame, not from a measurement
    // on the video.
    s.arena().calibration.size_fish = truth.truth[0].area;

    // Both sides read the frames from the same decoded video, so the ratio compares the work
    // done per frame plus one decode each.
    std::atomic<bool> never{false};
    const auto t0 = Clock::now();
    // The job is built inside the timed span. The flag stays false throughout, so nothing here
    // asks the run to stop.
    trackInto(s.arenas, makeTrackingJob(s.video, s.background, s.arenas, false), never, nullptr);
    const double track_secs = seconds(t0, Clock::now());
    // The number of tracked frames bounds the loop below, which indexes heads and tails by frame.
    const int tracked = static_cast<int>(s.arena().results.head_marked.size());

    // A second source, opened before the clock starts, walks the video from frame 0 independently
    // of the one the session holds.
    VideoSource source;
    source.openVideo(path).ok();
    cv::Mat grey;
    double curvature = 0.0, mask_secs = 0.0, joints_secs = 0.0;
    int midline = 0;
    const auto j0 = Clock::now();
    for (int f = 0; f < tracked; ++f) {
        if (!source.fetchFrame(f, frame).ok()) break;
        toGrey(frame, grey);
        const auto m0 = Clock::now();
        // The tracked head goes into the mask as well as into the joints, so tracking has to
        // finish before this loop can start.
        const cv::Mat mask = bodyMask(grey, s.background.bcgdImg, 30, s.arena().results.heads[f]);
        const auto m1 = Clock::now();
        const Joints j = midlineJoints(mask, s.arena().results.heads[f], s.arena().results.tails[f]);
        // m1 both ends the mask time and starts the joints time; decoding and grey conversion fall
        // in neither and show up only in all_secs.
        joints_secs += seconds(m1, Clock::now());
        mask_secs += seconds(m0, m1);
        if (j.status == JointsStatus::Midline) ++midline;
        // Curvature is added for each frame whatever its status, while midline counts just those
        // with the Midline status.
        curvature += bodyCurvatureDegrees(j.points);
    }
    const double all_secs = seconds(j0, Clock::now());

    // The ratio comes down to track_secs / all_secs: 1000 frames tracked in 2 s and walked in 4 s
    // are 500 and 250 fps, a ratio of 0.50.
    std::printf(
        "640x480, %d frames: tracking %.1f fps; decode + body mask + joints %.1f fps "
        "(mask %.2f ms, joints %.2f ms per frame); ratio joints/tracking throughput %.2f; "
        "%d frames on the midline, mean curvature %.1f deg\n",
        tracked, tracked / track_secs, tracked / all_secs, mask_secs * 1000 / tracked,
        joints_secs * 1000 / tracked, (tracked / all_secs) / (tracked / track_secs), midline,
        curvature / std::max(1, tracked));
    std::filesystem::remove_all(folder);
    return 0;
}
