#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "setup/auto_background.h"
#include "support/memory_frames.h"
#include "synth/fish_video.h"
#include "tracking/tracking.h"

namespace velkor {
namespace {

struct BrightCase {
    const char* name;
    bool search_inside_aquarium;
    double vignetting;  // dark corners become bright ones when negated
};

class BrightFish : public ::testing::TestWithParam<BrightCase> {};

// Tracks frames with the background built automatically from them, as velkor-track does.
TrackResults trackWithAutoBackground(std::vector<cv::Mat> frames, FishContrast fish, const cv::Rect& tank,
                                     int size_fish, bool inside, cv::Mat* background) {
    auto source = std::make_shared<testing::MemoryFrames>(std::move(frames));
    AutoBackgroundOptions options;
    options.fish = fish;
    options.count = 31;  // an odd count, whose median is the middle frame both ways up
    const std::atomic<bool> never{false};
    const AutoBackgroundResult built = autoBackground(*source, options, never, nullptr);
    EXPECT_EQ(built.status, AutoBackgroundStatus::Built);
    *background = built.background;

    TrackingSession s;
    s.resetForVideo(source, source->name());
    s.background.bcgdImg = built.background;
    s.background.background_set = true;
    s.arena().aquarium.aquabox = tank;
    s.arena().aquarium.boxarea = cv::Rect(cv::Point(), source->frameSize());
    s.arena().calibration.size_fish = size_fish;
    TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    job.search_inside_aquarium = inside;
    job.fish = fish;
    EXPECT_EQ(trackInto(s.arenas, job, never, nullptr), TrackingStatus::EndOfVideo);
    return s.arena().results;
}

// A bright fish on a dark floor is the negative of a dark one on a light floor: tracked as a
// bright fish, the negated frames give the original's positions and nothing more is lost.
TEST_P(BrightFish, ANegatedVideoTrackedAsBrightGivesTheOriginalsPositions) {
    const BrightCase& c = GetParam();
    FishVideoOptions options;
    options.width = 320;
    options.height = 240;
    options.frames = 40;
    options.vignetting = c.vignetting;
    const FishVideo plan = planFishVideo(options);
    std::vector<cv::Mat> frames, negated;
    for (int f = 0; f < options.frames; ++f) {
        frames.push_back(renderFishFrame(options, f));
        negated.push_back(~frames.back());
    }
    const int size_fish = plan.truth[0].area;
    cv::Mat dark_background, bright_background;
    const TrackResults dark = trackWithAutoBackground(frames, FishContrast::Dark, plan.tank, size_fish,
                                                      c.search_inside_aquarium, &dark_background);
    const TrackResults bright = trackWithAutoBackground(negated, FishContrast::Bright, plan.tank, size_fish,
                                                        c.search_inside_aquarium, &bright_background);

    // The grey of a negated frame is the negated grey, but for the conversion's rounding.
    cv::Mat difference;
    cv::absdiff(~dark_background, bright_background, difference);
    EXPECT_LE(cv::norm(difference, cv::NORM_INF), 1.0);
    EXPECT_TRUE(dark.suspecious_frame.empty());
    EXPECT_EQ(bright.suspecious_frame, dark.suspecious_frame);
    for (int f = 0; f < options.frames; ++f) {
        for (const auto& [what, a, b] : {std::tuple{"head", dark.headAt(f), bright.headAt(f)},
                                         std::tuple{"tail", dark.tailAt(f), bright.tailAt(f)}}) {
            EXPECT_LE(std::abs(a.x - b.x), 1) << what << " of frame " << f;
            EXPECT_LE(std::abs(a.y - b.y), 1) << what << " of frame " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SearchModes, BrightFish,
                         ::testing::Values(BrightCase{"InsideTheAquarium", true, 0.0},
                                           BrightCase{"WholeFrame", false, 0.0},
                                           BrightCase{"VignettedInsideTheAquarium", true, 0.3},
                                           BrightCase{"VignettedWholeFrame", false, 0.3}),
                         [](const ::testing::TestParamInfo<BrightCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Without the option, a bright fish is not what the search looks for.
TEST(BrightFishUnchecked, ANegatedVideoTrackedAsDarkLosesTheFish) {
    FishVideoOptions options;
    options.frames = 20;
    const FishVideo plan = planFishVideo(options);
    std::vector<cv::Mat> negated;
    for (int f = 0; f < options.frames; ++f) negated.push_back(~renderFishFrame(options, f));
    cv::Mat background;
    const TrackResults r = trackWithAutoBackground(negated, FishContrast::Dark, plan.tank, plan.truth[0].area,
                                                   true, &background);
    int near = 0;
    for (int f = 0; f < options.frames; ++f) {
        const cv::Point2d t = plan.truth[static_cast<std::size_t>(f)].head;
        const cv::Point h = r.headAt(f);
        if (std::hypot(h.x - t.x, h.y - t.y) <= 4.0) ++near;
    }
    EXPECT_LT(near, options.frames / 2);
}

}  // namespace
}  // namespace velkor
