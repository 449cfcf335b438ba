#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/measures.h"
#include "calibration/auto_threshold.h"
#include "calibration/size_calibration.h"
#include "setup/auto_background.h"
#include "support/memory_frames.h"
#include "synth/resting_fish_video.h"
#include "tracking/tracking.h"

namespace velkor {
namespace {

struct RestingRun {
    AutoBackgroundResult background;
    double heads_near = 0, tails_near = 0;  // shares of frames within a quarter body length
    double resting_heads_near = 0;          // the same over the frames the fish rests
    int flagged = 0;
    double still_s = 0, truth_still_s = 0;
};

// The default path of a headless run: the automatic background, the threshold and fish size
// chosen on the first frame, tracking, and the measures.
RestingRun trackResting(const RestingFishOptions& o) {
    RestingRun run;
    const RestingFishVideo plan = planRestingFish(o);
    auto source = std::make_shared<RestingFishFrames>(o);
    const std::atomic<bool> never{false};
    run.background = autoBackground(*source, AutoBackgroundOptions{}, never, nullptr);
    EXPECT_EQ(run.background.status, AutoBackgroundStatus::Built);
    TrackingSession s;
    s.resetForVideo(source, source->name());
    s.arena().aquarium.aquabox = plan.tank;
    s.background.bcgdImg = run.background.background;
    s.background.background_set = true;
    cv::Mat frame, grey, diff, binary;
    EXPECT_TRUE(source->fetchFrame(0, frame).ok());
    toGrey(frame, grey);
    const int threshold = autoThreshold(grey, s.background.bcgdImg, plan.tank).threshold;
    binaryPreview(grey, s.background.bcgdImg, plan.tank, threshold, diff, binary);
    s.arena().calibration.bin_threshold = threshold;
    s.arena().calibration.size_fish = std::max(1, sizeStatistics(diff, binary).size_fish);
    TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    job.search_inside_aquarium = true;
    EXPECT_EQ(trackInto(s.arenas, job, never, nullptr), TrackingStatus::EndOfVideo);
    const TrackResults& r = s.arena().results;
    const double quarter = o.fish_length / 4.0;
    FramePoints heads, tails;
    for (int f = 0; f < o.frames; ++f) {
        const FishPose& truth = plan.truth[static_cast<std::size_t>(f)];
        heads[f] = r.headAt(f);
        tails[f] = r.tailAt(f);
        const bool head_near = cv::norm(cv::Point2d(heads[f]) - truth.head) <= quarter;
        run.heads_near += head_near;
        if (plan.still[static_cast<std::size_t>(f)]) run.resting_heads_near += head_near;
        run.tails_near += cv::norm(cv::Point2d(tails[f]) - truth.tail) <= quarter;
        run.truth_still_s += plan.still[static_cast<std::size_t>(f)] / o.fps;
    }
    run.heads_near /= o.frames;
    run.resting_heads_near /= std::max(1.0, run.truth_still_s * o.fps);
    run.tails_near /= o.frames;
    run.flagged = static_cast<int>(r.suspecious_frame.size());
    MeasureInput in;
    in.scale = {plan.tank, cv::Point(100, 75)};
    in.fps = o.fps;
    in.range = {0, o.frames - 1};
    run.still_s = measureTrack(heads, tails, r.suspecious_frame, in).summary.still_s;
    return run;
}

struct RestingCase {
    FloorKind floor;
    double rest_fraction;
};

class RestingFish : public ::testing::TestWithParam<RestingCase> {};

// A fish that lies still for most of the clip on any floor, its lines and stones under its body,
// is found where it lies, not taken into the background; and its still time is its rest.
TEST_P(RestingFish, IsTrackedWhereItLiesAndMeasuredStill) {
    RestingFishOptions o;
    o.floor = GetParam().floor;
    o.rest_fraction = GetParam().rest_fraction;
    o.frames = 240;
    const RestingRun run = trackResting(o);
    EXPECT_GE(run.heads_near, 0.95);
    EXPECT_GE(run.resting_heads_near, 0.95);
    EXPECT_GE(run.tails_near, 0.90);
    EXPECT_EQ(run.flagged, 0);
    EXPECT_NEAR(run.still_s, run.truth_still_s, 0.05 * run.truth_still_s);
    EXPECT_TRUE(run.background.held.empty());
}

const char* floorName(FloorKind floor) {
    switch (floor) {
    case FloorKind::Plain: return "plain";
    case FloorKind::GridLines: return "grid";
    case FloorKind::Gravel: return "gravel";
    case FloorKind::Vignetted: return "vignetted";
    }
    return "";
}

std::vector<RestingCase> restingCases() {
    std::vector<RestingCase> cases;
    for (FloorKind floor : {FloorKind::Plain, FloorKind::GridLines, FloorKind::Gravel, FloorKind::Vignetted})
        for (double share : {0.5, 0.8, 0.95}) cases.push_back({floor, share});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Floors, RestingFish, ::testing::ValuesIn(restingCases()),
                         [](const ::testing::TestParamInfo<RestingCase>& param_info) {
                             return std::string(floorName(param_info.param.floor)) + "_rest" +
                                    std::to_string(static_cast<int>(param_info.param.rest_fraction * 100));
                         });

// A fish that never leaves its place stays in a background made of any frames: the build says where
// and over which frames, rather than leaving a search against it unexplained. It reads no more
// frames for that than any build.
TEST(RestingFish, ThatNeverMovesIsReportedWithItsPlace) {
    RestingFishOptions o;
    o.rest_fraction = 1.0;
    o.frames = 90;
    const RestingFishVideo plan = planRestingFish(o);
    std::vector<cv::Mat> frames;
    for (FloorKind floor :
         {FloorKind::Plain, FloorKind::GridLines, FloorKind::Gravel, FloorKind::Vignetted}) {
        SCOPED_TRACE(static_cast<int>(floor));
        o.floor = floor;
        const std::atomic<bool> never{false};
        frames.clear();
        for (int f = 0; f < o.frames; ++f) frames.push_back(renderRestingFishFrame(o, f));
        auto source = std::make_shared<testing::MemoryFrames>(frames);
        const AutoBackgroundResult r = autoBackground(*source, AutoBackgroundOptions{}, never, nullptr);
        ASSERT_EQ(r.status, AutoBackgroundStatus::Built);
        EXPECT_EQ(source->fetches(), 30);
        ASSERT_EQ(r.held.size(), 1u);
        const cv::Rect& place = r.held.front();
        EXPECT_TRUE(place.contains(cv::Point(plan.truth[0].head)));
        // Within the fish's own rectangle and the soft edge around it.
        const cv::Rect fish(cv::Point(plan.truth[0].head), cv::Point(plan.truth[0].tail));
        const cv::Rect around(fish.x - 10, fish.y - 10, fish.width + 20, fish.height + 20);
        EXPECT_EQ(place & around, place) << place;
        EXPECT_NE(describeAutoBackground(r).find("never leaves"), std::string::npos)
            << describeAutoBackground(r);
    }
    // A fish that swims off is no such place.
    o.rest_fraction = 0.95;
    const std::atomic<bool> never{false};
    EXPECT_TRUE(autoBackground(RestingFishFrames(o), AutoBackgroundOptions{}, never, nullptr).held.empty());
}

}  // namespace
}  // namespace velkor
