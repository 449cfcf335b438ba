/*
 * Renders synthetic fish videos into memory and runs tracking and background building on them, so
 * every result can be compared with the planned poses or with a background combined directly. The
 * in-memory source also counts copies and fetches, and the tests use those counts to show how
 * often the frames are read. A session is filled first with source, background and fish size, then
 * turned into a job, and the run ends when the source has no further frame.
 */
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

// A run and a background build on frames that never were a video file: what tracking needs of
// its frames comes through the source interface alone.
class MemoryFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The frame count has to be set before planning, because the plan and the rendering both
        // work from these options; the tests use them again for the empty tank.
        options_.frames = 30;
        plan_ = planFishVideo(options_);
        std::vector<cv::Mat> frames;
        for (int f = 0; f < options_.frames; ++f) frames.push_back(renderFishFrame(options_, f));
        source_ = std::make_shared<testing::MemoryFrames>(std::move(frames));
    }

    FishVideoOptions options_;
    FishVideo plan_;
    std::shared_ptr<testing::MemoryFrames> source_;
};

TEST_F(MemoryFramesTest, ATrackingRunReadsThroughACopyAndFindsTheFishInEveryFrame) {
    TrackingSession s;
    s.resetForVideo(source_, source_->name());
    s.background.bcgdImg = emptyTankGrey(options_);
    s.background.background_set = true;
    s.arena().calibration.size_fish = plan_.truth[0].area;
    const TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);

    std::vector<TrackedFrame> tracked;
    TrackingObserver observer;
    observer.tracked = [&](const TrackedFrame& t) { tracked.push_back(t); };
    // This flag is never raised, so the run can only end by reaching the end of the source.
    const std::atomic<bool> never{false};
    TrackingOutcome outcome;
    ASSERT_EQ(tracking(job, never, observer, &outcome), TrackingStatus::EndOfVideo);
    EXPECT_EQ(outcome.end_frame, 30);
    EXPECT_EQ(source_->copies(), 1);
    EXPECT_EQ(source_->fetches(), 31);  // each frame once, and the one past the end
    ASSERT_EQ(tracked.size(), 30u);
    for (const TrackedFrame& t : tracked) {
        const FishPose& truth = plan_.truth[static_cast<std::size_t>(t.frame)];
        EXPECT_FALSE(t.lost) << t.frame;
        // The head may be off by 4 pixels in a straight line: an error of (2, 3) is 3.6 and
        // passes, (3, 3) is 4.2 and fails.
        EXPECT_LE(std::hypot(t.head.x - truth.head.x, t.head.y - truth.head.y), 4.0) << t.frame;
    }
}

TEST_F(MemoryFramesTest, TheBackgroundIsBuiltFromTheSourcesFramesThroughACopy) {
    std::vector<cv::Mat> greys;
    cv::Mat frame;
    for (int f = 0; f < source_->frameCount(); ++f) {
        ASSERT_TRUE(source_->fetchFrame(f, frame).ok());
        // A new Mat for each frame keeps the greys apart; one reused Mat would leave all entries
        // sharing the last frame's pixels.
        greys.emplace_back();
        toGrey(frame, greys.back());
    }
    // The loop above has already fetched 30 frames, so only the increase from here on belongs to
    // the background build.
    const int direct_fetches = source_->fetches();
    const std::atomic<bool> never{false};
    const AutoBackgroundResult built = autoBackground(*source_, AutoBackgroundOptions{}, never, nullptr);
    ASSERT_EQ(built.status, AutoBackgroundStatus::Built);
    // The comparison below holds only if the build used all 30 frames, as the greys do.
    EXPECT_EQ(built.frames_used, 30);
    EXPECT_EQ(source_->copies(), 1);
    EXPECT_EQ(source_->fetches() - direct_fetches, 30);
    const cv::Mat expected = combineBackgroundFrames(greys, AutoBackgroundOptions{}.rule);
    EXPECT_EQ(cv::norm(built.background, expected, cv::NORM_INF), 0.0);
}

// Two tanks side by side in one frame: one pass reads each frame once and follows each fish in
// its own arena, with its own size.
TEST(TwoArenas, EachFishIsFollowedInItsOwnArenaFromOneRead) {
    FishVideoOptions left, right;
    left.frames = right.frames = 20;
    // Only the seed differs, so both tanks keep the same frame height, which hconcat requires.
    right.seed = 11;
    const FishVideo left_plan = planFishVideo(left), right_plan = planFishVideo(right);
    std::vector<cv::Mat> frames;
    for (int f = 0; f < left.frames; ++f) {
        cv::Mat both;
        cv::hconcat(renderFishFrame(left, f), renderFishFrame(right, f), both);
        frames.push_back(both);
    }
    auto source = std::make_shared<testing::MemoryFrames>(std::move(frames));
    TrackingSession s;
    s.resetForVideo(source, source->name());
    cv::hconcat(emptyTankGrey(left), emptyTankGrey(right), s.background.bcgdImg);
    s.background.background_set = true;
    s.arenas.resize(2);
    const cv::Point offset(left.width, 0);
    s.arenas[0].aquarium.aquabox = cv::Rect(0, 0, left.width, left.height);
    s.arenas[1].aquarium.aquabox = cv::Rect(offset, cv::Size(right.width, right.height));
    s.arenas[0].calibration.size_fish = left_plan.truth[0].area;
    s.arenas[1].calibration.size_fish = right_plan.truth[0].area;
    TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    job.search_inside_aquarium = true;

    const std::atomic<bool> never{false};
    ASSERT_EQ(trackInto(s.arenas, job, never, nullptr), TrackingStatus::EndOfVideo);
    // Twenty frames and the read past the end; a separate pass for each arena would need 42.
    EXPECT_EQ(source->fetches(), 21);
    for (int n = 0; n < 2; ++n) {
        const TrackResults& r = s.arenas[static_cast<std::size_t>(n)].results;
        const FishVideo& plan = n == 0 ? left_plan : right_plan;
        EXPECT_TRUE(r.suspecious_frame.empty()) << "arena " << n;
        ASSERT_EQ(r.head_marked.size(), 20u) << "arena " << n;
        for (int f = 0; f < 20; ++f) {
            // The plan counts from its own tank's corner and the results from the joined frame's,
            // so arena 1 is shifted right by one tank width and arena 0 by nothing.
            const cv::Point2d truth = plan.truth[static_cast<std::size_t>(f)].head + cv::Point2d(n * offset);
            const cv::Point head = r.headAt(f);
            EXPECT_LE(std::hypot(head.x - truth.x, head.y - truth.y), 4.0) << "arena " << n << " frame " << f;
        }
    }
}

}  // namespace
}  // namespace velkor
