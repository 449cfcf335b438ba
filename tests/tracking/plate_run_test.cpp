#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "support/memory_frames.h"
#include "synth/plate_video.h"
#include "tracking/tracking.h"
#include "workset/arena_layout.h"

namespace velkor {
namespace {

struct PlateCase {
    const char* name;
    bool round_wells;
    int cell;
    int rows, cols;  // eight wells or more are searched on helper threads too
};

class PlateRun : public ::testing::TestWithParam<PlateCase> {};

// Every well of a plate followed in one pass: each head near its own fish and inside its own
// well in every frame, the empty well called empty and flagged throughout, and a well the user
// marked empty never searched though it holds a fish.
TEST_P(PlateRun, EachWellFollowsItsOwnFishAndTheEmptyWellIsFlagged) {
    const PlateCase& c = GetParam();
    PlateVideoOptions o;
    o.rows = c.rows;
    o.cols = c.cols;
    o.cell = c.cell;
    o.frames = 40;
    o.round_wells = c.round_wells;
    o.empty_wells = {4};
    const PlateVideo plan = planPlateVideo(o);
    std::vector<cv::Mat> frames;
    for (int f = 0; f < o.frames; ++f) frames.push_back(renderPlateFrame(o, f));
    auto source = std::make_shared<testing::MemoryFrames>(std::move(frames));

    TrackingSession s;
    s.resetForVideo(source, source->name());
    s.background.bcgdImg = emptyPlateGrey(o);
    s.background.background_set = true;
    Arena like;
    like.calibration.size_fish = plan.truth[0].truth[0].area;
    s.arenas = arenasFor(gridCells(cv::Rect(0, 0, o.cols * o.cell, o.rows * o.cell), o.rows, o.cols),
                         c.round_wells ? ArenaShape::Circle : ArenaShape::Rectangle, like, o.frames);
    ASSERT_EQ(s.arenas.size(), plan.wells.size());
    s.arenas[1].marked_empty = true;
    const std::atomic<bool> never{false};
    ASSERT_EQ(trackInto(s.arenas, makeTrackingJob(s.video, s.background, s.arenas, false), never, nullptr),
              TrackingStatus::EndOfVideo);
    EXPECT_EQ(source->fetches(), o.frames + 1) << "each frame read once for all wells";
    EXPECT_EQ(flagEmptyArenas(s.arenas, 0, o.frames - 1), (std::vector<int>{1, 4}));

    for (std::size_t n = 0; n < s.arenas.size(); ++n) {
        const TrackResults& r = s.arenas[n].results;
        if (n == 1 || n == 4) {
            EXPECT_EQ(std::set<int>(r.suspecious_frame.begin(), r.suspecious_frame.end()).size(),
                      static_cast<std::size_t>(o.frames));
            for (int f = 0; n == 1 && f < o.frames; ++f)
                EXPECT_EQ(r.headAt(f), r.headAt(0)) << "searched in frame " << f;
            continue;
        }
        int near = 0;
        for (int f = 0; f < o.frames; ++f) {
            const FishPose& truth = plan.truth[n].truth[static_cast<std::size_t>(f)];
            const cv::Point head = r.headAt(f);
            EXPECT_TRUE(insideArena(s.arenas[n], head)) << "well " << n << " frame " << f << " head " << head;
            const double length = cv::norm(truth.head - truth.tail);
            if (cv::norm(cv::Point2d(head) - truth.head) <= length / 4) ++near;
        }
        EXPECT_GE(near, o.frames * 95 / 100) << "well " << n;
        EXPECT_TRUE(r.suspecious_frame.empty()) << "well " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Plates, PlateRun,
                         ::testing::Values(PlateCase{"SquareWells", false, 100, 2, 3},
                                           PlateCase{"RoundWells", true, 100, 2, 3},
                                           PlateCase{"TwelveRoundWells", true, 100, 3, 4}),
                         [](const ::testing::TestParamInfo<PlateCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A cancelled run or a restored session has no run's range to judge by: an arena is empty by the
// frames tracked in it so far, counting each lost frame once and none that was not tracked.
TEST(EmptyArenas, JudgedByTheFramesTrackedSoFar) {
    struct Case {
        const char* name;
        std::size_t arenas;
        int tracked, lost;
        std::vector<int> empty;
    };
    const Case cases[] = {
        {"a run cancelled after five frames", 2, 5, 5, {1}},
        {"lost in 18 of 20 frames: a fish hard to see", 2, 20, 18, {}},
        {"lost in 19 of 20 frames", 2, 20, 19, {1}},
        {"nothing tracked yet", 2, 0, 0, {}},
        {"a single aquarium is never empty", 1, 5, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Arena> arenas(c.arenas);
        for (Arena& arena : arenas) {
            arena.results = TrackResults::empty(100);
            for (int f = 0; f < c.tracked; ++f) arena.results.head_marked.insert(f);
        }
        std::vector<int>& lost = arenas.back().results.suspecious_frame;
        for (int f = 0; f < c.lost; ++f) lost.push_back(f);
        if (c.lost > 0) lost.push_back(0);  // flagged twice
        lost.push_back(99);                 // flagged by an earlier run, not tracked in this one
        EXPECT_EQ(arenasWithoutFish(arenas), c.empty);
    }
    // Marked empty by the user: empty before anything is tracked.
    std::vector<Arena> arenas(3);
    arenas[2].marked_empty = true;
    EXPECT_EQ(arenasWithoutFish(arenas), std::vector<int>{2});
}

}  // namespace
}  // namespace velkor
