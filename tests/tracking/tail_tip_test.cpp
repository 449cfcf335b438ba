#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "support/memory_frames.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "synth/larva_video.h"
#include "tracking/tail_trace.h"
#include "tracking/tracking.h"

namespace velkor {
namespace {

// Tracks frames over a known background, the aquarium the whole frame, under a tail rule.
TrackResults trackFrames(const std::vector<cv::Mat>& frames, const cv::Mat& background, int size_fish,
                         TailRule rule, const cv::Rect& aquabox = cv::Rect()) {
    auto source = std::make_shared<testing::MemoryFrames>(frames);
    TrackingSession s;
    s.resetForVideo(source, source->name());
    s.background.bcgdImg = background;
    s.background.background_set = true;
    s.arena().aquarium.aquabox = aquabox.empty() ? cv::Rect(cv::Point(), source->frameSize()) : aquabox;
    s.arena().aquarium.boxarea = cv::Rect(cv::Point(), source->frameSize());
    s.arena().calibration.size_fish = size_fish;
    TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    job.search_inside_aquarium = true;
    job.tail_rule = rule;
    const std::atomic<bool> never{false};
    EXPECT_EQ(trackInto(s.arenas, job, never, nullptr), TrackingStatus::EndOfVideo);
    return s.arena().results;
}

std::vector<cv::Mat> larvaFrames(const LarvaVideoOptions& o) {
    std::vector<cv::Mat> frames;
    for (int f = 0; f < o.frames; ++f) frames.push_back(renderLarvaFrame(o, f));
    return frames;
}

double distance(cv::Point a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct LarvaCase {
    const char* name;
    LarvaVideoOptions options;
    int first, last;  // the frames judged
};

LarvaVideoOptions resting(double bend_deg) {
    LarvaVideoOptions o;
    o.frames = 20;
    o.bouts.clear();
    o.rest_bend_deg = bend_deg;
    return o;
}

LarvaVideoOptions faint() {
    LarvaVideoOptions o;
    o.fade_px = 15;
    o.fade_contrast = 22;
    return o;
}

class LarvaTailTip : public ::testing::TestWithParam<LarvaCase> {};

// The traced tip lies within a quarter of the larva's length of its true tip in 95 % of the
// frames, where the body's end falls short of it in most, and the search (so the head) is the
// same under both rules.
TEST_P(LarvaTailTip, TheTipIsFoundWhereTheBodysEndFallsShort) {
    const LarvaCase& c = GetParam();
    const LarvaVideo plan = planLarvaVideo(c.options);
    const std::vector<cv::Mat> frames = larvaFrames(c.options);
    const cv::Mat floor = larvaFloorGrey(c.options);
    const TrackResults tip = trackFrames(frames, floor, plan.area, TailRule::Tip);
    const TrackResults body = trackFrames(frames, floor, plan.area, TailRule::BodyEnd);
    const double quarter = c.options.length / 4;
    int near_tip = 0, near_body = 0, judged = 0;
    double tip_error = 0;
    for (int f = c.first; f <= c.last; ++f) {
        const LarvaPose& truth = plan.truth[static_cast<std::size_t>(f)];
        ++judged;
        tip_error += distance(tip.tailAt(f), truth.tip);
        if (distance(tip.tailAt(f), truth.tip) <= quarter) ++near_tip;
        if (distance(body.tailAt(f), truth.tip) <= quarter) ++near_body;
        EXPECT_EQ(tip.headAt(f), body.headAt(f)) << "frame " << f;
    }
    EXPECT_GE(near_tip, std::ceil(0.95 * judged))
        << near_tip << " of " << judged << " (body end " << near_body << ")";
    EXPECT_GE(near_tip, near_body);
    // Most of the faint end is found, not only a point within the quarter.
    EXPECT_LE(tip_error / judged, c.options.length / 8);
}

INSTANTIATE_TEST_SUITE_P(Larvae, LarvaTailTip,
                         ::testing::Values(LarvaCase{"Straight", resting(0), 0, 19},
                                           LarvaCase{"Bent", resting(70), 0, 19},
                                           LarvaCase{"Beating", LarvaVideoOptions(), 20, 34},
                                           LarvaCase{"CStart", LarvaVideoOptions(), 50, 64},
                                           LarvaCase{"RestingBetweenBouts", LarvaVideoOptions(), 35, 49},
                                           LarvaCase{"FaintTail", faint(), 0, 79}),
                         [](const ::testing::TestParamInfo<LarvaCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// An adult fish, whose tail ends in a broad fin, plain or forked and translucent: its tip lies
// within a quarter of the fish's length of the fin's end in nearly every frame, and is as near to
// it as the body's end, or nearer.
TEST(AdultTailTip, ReachesTheFinsEnd) {
    for (bool forked : {false, true})
        for (double length : {30.0, 60.0}) {
            SCOPED_TRACE(std::string(forked ? "forked" : "plain") + " fin, length " + std::to_string(length));
            FishVideoOptions o;
            o.width = 240;
            o.height = 180;
            o.frames = 30;
            o.fish_length = length;
            o.forked_fin = forked;
            const FishVideo plan = planFishVideo(o);
            std::vector<cv::Mat> frames;
            for (int f = 0; f < o.frames; ++f) frames.push_back(renderFishFrame(o, f));
            const cv::Mat floor = emptyTankGrey(o);
            const TrackResults tip = trackFrames(frames, floor, plan.truth[0].area, TailRule::Tip, plan.tank);
            const TrackResults body =
                trackFrames(frames, floor, plan.truth[0].area, TailRule::BodyEnd, plan.tank);
            double tip_error = 0, body_error = 0;
            int near = 0;
            for (int f = 0; f < o.frames; ++f) {
                const FishPose& truth = plan.truth[static_cast<std::size_t>(f)];
                const double error = distance(tip.tailAt(f), truth.fin);
                tip_error += error;
                body_error += distance(body.tailAt(f), truth.fin);
                if (error <= distance(truth.head, truth.fin) / 4) ++near;
            }
            // A 30-pixel fish's fin is 8 pixels long and its lobes a pixel or two wide: where the
            // trace cannot hold them, the body's end stands, just past a quarter of the length.
            EXPECT_GE(near, o.frames * (forked && length < 40 ? 90 : 95) / 100);
            EXPECT_LE(tip_error / o.frames, body_error / o.frames + 1.0);
        }
}

// A larva curled into a C: the trace follows the body round, so its midline ends at the tip and
// not across the gap between head and tail.
TEST(TailTrace, FollowsACurledBodyRound) {
    LarvaVideoOptions o = resting(250);
    o.noise_sigma = 0;
    const LarvaVideo plan = planLarvaVideo(o);
    cv::Mat grey;
    cv::cvtColor(renderLarvaFrame(o, 0), grey, cv::COLOR_BGR2GRAY);
    const LarvaPose& truth = plan.truth[0];
    const TailTrace trace = traceTail(grey, larvaFloorGrey(o), cv::Point(truth.head), plan.area);
    ASSERT_TRUE(trace.traced);
    EXPECT_LE(cv::norm(trace.tip - truth.tip), o.length / 8);
    // Every true midline point before the faint end lies near the traced line.
    for (std::size_t k = 0; k + 1 < truth.midline.size(); ++k) {
        const cv::Point2d& m = truth.midline[k];
        double nearest = 1e9;
        for (const cv::Point2d& p : midlinePoints(trace.line, trace.tip, 41))
            nearest = std::min(nearest, cv::norm(p - m));
        EXPECT_LE(nearest, 5.0) << m;
    }
}

TEST(TailTrace, FindsNoTailOnAnEmptyFloor) {
    LarvaVideoOptions o = resting(0);
    const cv::Mat floor = larvaFloorGrey(o);
    const TailTrace trace = traceTail(floor, floor, cv::Point(100, 100), 400);
    EXPECT_FALSE(trace.traced);
    EXPECT_EQ(trace.line.size(), 1u);
}

// Midline points: the first is the line's first, the last the tail given, equally spaced along
// the line as cut at the point nearest the tail.
TEST(MidlinePoints, EndAtTheTailAndSpaceEvenly) {
    const std::vector<cv::Point2d> line{{0, 0}, {10, 0}, {10, 10}, {10, 20}};
    const std::vector<cv::Point2d> cut = midlinePoints(line, {11, 10}, 5);
    ASSERT_EQ(cut.size(), 5u);
    EXPECT_EQ(cut.front(), cv::Point2d(0, 0));
    EXPECT_EQ(cut.back(), cv::Point2d(11, 10));
    // 0-10 along x, 10 down, 1 across: 21 in all, a point every 5.25.
    EXPECT_NEAR(cut[1].x, 5.25, 1e-9);
    EXPECT_NEAR(cut[2].x, 10.0, 1e-9);
    EXPECT_NEAR(cut[2].y, 0.5, 1e-9);
    const std::vector<cv::Point2d> head_only = midlinePoints({{3, 4}}, {3, 10}, 3);
    EXPECT_EQ(head_only, (std::vector<cv::Point2d>{{3, 4}, {3, 7}, {3, 10}}));
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

// The generated larva: its truth is what is drawn, it moves in its bouts only, and a C-start
// brings the tail round towards the head.
TEST(LarvaVideo, TruthFollowsTheDrawnLarva) {
    LarvaVideoOptions o;
    o.noise_sigma = 0;
    const LarvaVideo plan = planLarvaVideo(o);
    ASSERT_EQ(plan.truth.size(), static_cast<std::size_t>(o.frames));
    ASSERT_EQ(plan.bouts, (std::vector<cv::Vec2i>{{20, 34}, {50, 64}}));
    const cv::Mat floor = larvaFloorGrey(o);
    double closest_c = o.length;
    for (int f = 0; f < o.frames; ++f) {
        const LarvaPose& p = plan.truth[static_cast<std::size_t>(f)];
        EXPECT_EQ(p.in_bout, (f >= 20 && f <= 34) || (f >= 50 && f <= 64)) << f;
        ASSERT_EQ(p.midline.size(), static_cast<std::size_t>(kLarvaMidlinePoints));
        EXPECT_EQ(p.midline.front(), p.head);
        EXPECT_EQ(p.midline.back(), p.tip);
        for (std::size_t k = 1; k < p.midline.size(); ++k)
            EXPECT_LE(cv::norm(p.midline[k] - p.midline[k - 1]), o.length / 10 + 1e-9) << f;
        EXPECT_TRUE(cv::Rect(0, 0, o.width, o.height).contains(cv::Point(p.tip))) << f;
        if (f > 0 && !p.in_bout && !plan.truth[static_cast<std::size_t>(f - 1)].in_bout) {
            EXPECT_EQ(p.tip, plan.truth[static_cast<std::size_t>(f - 1)].tip) << f;
        }
        if (f >= 50 && f <= 64) closest_c = std::min(closest_c, cv::norm(p.tip - p.head));
        // Dark along the body, fading to the floor at the tip.
        cv::Mat grey;
        cv::cvtColor(renderLarvaFrame(o, f), grey, cv::COLOR_BGR2GRAY);
        const cv::Point mid(p.midline[3]), tip(p.tip);
        EXPECT_GE(floor.at<uchar>(mid) - grey.at<uchar>(mid), 60) << f;
        EXPECT_LE(std::abs(floor.at<uchar>(tip) - grey.at<uchar>(tip)), 8) << f;
    }
    EXPECT_LT(closest_c, o.length / 2);
    // The beats move the tail from frame to frame within the first bout.
    EXPECT_GT(cv::norm(plan.truth[24].tip - plan.truth[23].tip), 3.0);
    const std::string text = larvaTruthText(plan);
    EXPECT_EQ(
        text.rfind("bout,start_frame,end_frame\n1,20,34\n2,50,64\n\nframe,in_bout,head_x,head_y,tip_x,tip_y,",
                   0),
        0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + o.frames);
    testing::TempDir dir;
    ASSERT_TRUE(writeLarvaTruth(dir.file("truth.csv"), plan));
    EXPECT_EQ(testing::readFile(dir.file("truth.csv")), text);
    EXPECT_FALSE(writeLarvaTruth(dir.file("missing/truth.csv"), plan));
}

}  // namespace
}  // namespace velkor
