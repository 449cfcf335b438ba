#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "setup/auto_background.h"
#include "setup/well_detection.h"
#include "support/memory_frames.h"
#include "synth/real_plate_video.h"
#include "tracking/held_fish.h"
#include "tracking/tracking.h"
#include "workset/arena_layout.h"

namespace velkor {
namespace {

// A small real-like plate: compressed frames, uneven light, meniscus rings and dark walls, larvae
// of 14-28 px with faint tails, one that never moves, one along the wall, one empty well.
RealPlateOptions smallPlate() {
    RealPlateOptions o = smallRealPlate();
    o.frames = 36;
    o.resting_wells = {1};
    o.wall_wells = {3};
    return o;
}

std::shared_ptr<testing::MemoryFrames> framesOf(const RealPlateOptions& o, const RealPlate& plan) {
    std::vector<cv::Mat> frames;
    for (int f = 0; f < o.frames; ++f) frames.push_back(renderRealPlateFrame(o, plan, f));
    return std::make_shared<testing::MemoryFrames>(std::move(frames));
}

// The whole way a plate goes: background from the video, wells found on it, every well tracked.
// The larva that never moves is in the background, yet it is found in every frame and its well is
// not called empty; the empty well is; no head lands outside its own well.
TEST(RealPlateRun, RestingLarvaeAreTrackedAndOnlyTheEmptyWellIsEmpty) {
    const RealPlateOptions o = smallPlate();
    const RealPlate plan = planRealPlate(o);
    auto source = framesOf(o, plan);
    const std::atomic<bool> never{false};
    const AutoBackgroundResult bg = autoBackground(*source, AutoBackgroundOptions(), never, nullptr);
    ASSERT_EQ(bg.status, AutoBackgroundStatus::Built);
    const FoundWells wells = detectWells(bg.background);
    ASSERT_EQ(wells.status, WellDetection::Found) << wells.detail;
    ASSERT_EQ(wells.wells.size(), plan.wells.size());

    TrackingSession s;
    s.resetForVideo(source, source->name());
    s.background.bcgdImg = bg.background;
    s.background.background_set = true;
    Arena like;
    like.calibration.size_fish = 50;
    like.calibration.bin_threshold = 25;
    s.arenas = arenasFor(wells.wells, wells.shape, like, o.frames);
    TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    job.search_inside_aquarium = true;
    ASSERT_EQ(trackInto(s.arenas, job, never, nullptr), TrackingStatus::EndOfVideo);
    EXPECT_EQ(flagEmptyArenas(s.arenas, 0, o.frames - 1), std::vector<int>{4});

    for (std::size_t n = 0; n < plan.wells.size(); ++n) {
        if (!plan.wells[n].occupied) continue;
        const TrackResults& r = s.arenas[n].results;
        const double limit = std::min(5.0, plan.wells[n].length / 4);
        int near = 0;
        for (int f = 0; f < o.frames; ++f) {
            const cv::Point head = r.headAt(f);
            EXPECT_TRUE(insideArena(s.arenas[n], head)) << "well " << n + 1 << " frame " << f;
            near += cv::norm(cv::Point2d(head) - plan.truth[n][static_cast<std::size_t>(f)].head) <= limit;
        }
        EXPECT_GE(near, o.frames * 95 / 100)
            << "well " << n + 1 << (plan.wells[n].resting ? " (resting)" : "");
    }
    // A larva at rest reads as still: once its well stops changing, its head stays put rather than
    // following the compression's flicker.
    const TrackResults& resting = s.arenas[1].results;
    for (int f = 3; f < o.frames; ++f) EXPECT_EQ(resting.headAt(f), resting.headAt(2)) << "frame " << f;
}

// Painted out of the background is the larva the background holds, and nothing else: the walls'
// dark edges, the meniscus rings and the clean floors stay as they were.
TEST(RealPlateRun, OnlyAHeldLarvaIsPaintedOut) {
    RealPlateOptions o = smallPlate();
    const RealPlate plan = planRealPlate(o);
    cv::Mat held;
    cv::cvtColor(renderRealPlateFrame(o, plan, 0), held, cv::COLOR_BGR2GRAY);
    // A background that holds every larva where it lies at frame 0.
    std::vector<cv::Rect> wells;
    for (const RealPlateWell& w : plan.wells) wells.push_back(wellRect(w));
    cv::Mat background = held.clone();
    const std::vector<HeldFish> found = restoreHeldFish(background, wells, std::vector<int>(wells.size(), 0));
    std::set<int> restored;
    for (const HeldFish& h : found) {
        restored.insert(h.well);
        const cv::Point2d head = plan.truth[static_cast<std::size_t>(h.well)][0].head;
        EXPECT_TRUE(h.box.contains(cv::Point(cvRound(head.x), cvRound(head.y)))) << "well " << h.well + 1;
    }
    EXPECT_EQ(restored, (std::set<int>{0, 1, 2, 3, 5}));
    // Where no larva lay, not a pixel changed.
    cv::Mat changed = background != held;
    for (const HeldFish& h : found) changed(h.box).setTo(0);
    EXPECT_EQ(cv::countNonZero(changed), 0);

    // The empty plate's background is left untouched.
    cv::Mat empty = emptyRealPlateGrey(o, plan), before = empty.clone();
    EXPECT_TRUE(restoreHeldFish(empty, wells, std::vector<int>(wells.size(), 0)).empty());
    EXPECT_EQ(cv::countNonZero(empty != before), 0);
}

}  // namespace
}  // namespace velkor
