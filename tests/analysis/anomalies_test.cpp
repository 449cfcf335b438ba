/*
 * Checks the anomaly finder, and the repair of a swapped head and tail, on a synthetic fish track.
 * The fixture takes 200 frames of head and tail positions from the planned course; the tests then
 * spoil points or the list of lost frames and compare the report with what they changed. The
 * search for the end of a swapped stretch is also tried on a hand-built report.
 */
#include "analysis/anomalies.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "synth/fish_video.h"

namespace velkor {
namespace {

bool has(const std::vector<int>& frames, int f) {
    return std::find(frames.begin(), frames.end(), f) != frames.end();
}

// The course of the synthetic fish on a 640 x 480 tank: about 50 px long, about 11 px per frame.
class AnomaliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FishVideoOptions o;
        o.width = 640;
        o.height = 480;
        o.frames = 200;
        const FishVideo video = planFishVideo(o);
        for (int f = 0; f < o.frames; ++f) {
            const FishPose& p = video.truth[static_cast<std::size_t>(f)];
            heads[f] = cv::Point(cvRound(p.head.x), cvRound(p.head.y));
            tails[f] = cv::Point(cvRound(p.tail.x), cvRound(p.tail.y));
        }
    }
    FramePoints heads, tails;
    std::vector<int> flagged;
    const AnalysisRange all{0, 199};
};

TEST_F(AnomaliesTest, CleanTrackHasNone) {
    const AnomalyReport r = findAnomalies(heads, tails, flagged, all);
    EXPECT_TRUE(r.all.empty());
    EXPECT_NEAR(r.typical_length, 50.0, 2.0);
}

struct Fault {
    const char* name;
    AnomalyKind kind;
    int frame;
    std::function<void(FramePoints&, FramePoints&, std::vector<int>&)> inject;
};

TEST_F(AnomaliesTest, InjectedFaultsAreFoundWithTheirKind) {
    // Sizes are set against the normal course: a leap of 110 px is about ten usual steps, and the
    // two length faults make the body about 150 px and 5 px long instead of 50.
    const Fault faults[] = {
        {"head leaps", AnomalyKind::Jump, 50,
         [](FramePoints& h, FramePoints&, std::vector<int>&) { h[50] += cv::Point(110, 0); }},
        {"tail thrown far", AnomalyKind::Length, 80,
         [](FramePoints& h, FramePoints& t, std::vector<int>&) { t[80] = h[80] + (t[80] - h[80]) * 3; }},
        {"tail pulled onto the head", AnomalyKind::Length, 81,
         [](FramePoints& h, FramePoints& t, std::vector<int>&) { t[81] = h[81] + cv::Point(5, 0); }},
        {"head and tail traded", AnomalyKind::Swap, 100,
         [](FramePoints& h, FramePoints& t, std::vector<int>&) {
             for (int f = 100; f < 120; ++f) std::swap(h[f], t[f]);
         }},
        {"frame lost", AnomalyKind::Lost, 130,
         [](FramePoints& h, FramePoints& t, std::vector<int>& lost) {
             h[130] = h[129];
             t[130] = t[129];
             lost.push_back(130);
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Fresh copies for each fault, so that faults do not add up.
        FramePoints h = heads, t = tails;
        std::vector<int> lost;
        fault.inject(h, t, lost);
        const AnomalyReport r = findAnomalies(h, t, lost, all);
        EXPECT_TRUE(has(r.frames(fault.kind), fault.frame));
        EXPECT_TRUE(has(r.all, fault.frame));
        // Sorted and without duplicates, even where one fault shows up under several kinds.
        EXPECT_TRUE(std::is_sorted(r.all.begin(), r.all.end()));
        EXPECT_EQ(std::adjacent_find(r.all.begin(), r.all.end()), r.all.end());
        EXPECT_LE(r.all.size(), 4u);  // the fault and its neighbours, nothing far away
        EXPECT_EQ(r.count(fault.kind), static_cast<int>(r.frames(fault.kind).size()));
    }
}

// The points stand still at frame 139, so on frame 150 the fish reappears up to 11 steps, about
// 121 px, away. The flagged frames between must keep that from counting as a jump.
TEST_F(AnomaliesTest, FrameHeldThroughALostStretchDoesNotReadAsAJump) {
    for (int f = 140; f < 150; ++f) {
        heads[f] = heads[139];
        tails[f] = tails[139];
        flagged.push_back(f);
    }
    const AnomalyReport r = findAnomalies(heads, tails, flagged, all);
    EXPECT_EQ(r.count(AnomalyKind::Lost), 10);
    EXPECT_TRUE(r.jumps.empty());
    EXPECT_TRUE(r.swaps.empty());
}

TEST_F(AnomaliesTest, SwappedStretchIsFoundAndRepaired) {
    FramePoints h = heads, t = tails;
    for (int f = 100; f < 120; ++f) std::swap(h[f], t[f]);
    const AnomalyReport r = findAnomalies(h, t, flagged, all);
    ASSERT_TRUE(has(r.swaps, 100));
    const int end = swapStretchEnd(r, flagged, 100, 200);
    // The end is exclusive: frame 120 is the first good one, and swapping it too would break the
    // comparisons below.
    EXPECT_EQ(end, 120);
    const HeadTail fixed = swapHeadTail(h, t, 100, end);
    EXPECT_EQ(fixed.heads, heads);
    EXPECT_EQ(fixed.tails, tails);
    EXPECT_TRUE(findAnomalies(fixed.heads, fixed.tails, flagged, all).all.empty());
}

TEST_F(AnomaliesTest, SwapStretchEndsAtAFlaggedFrameOrTheEnd) {
    // The nearest of three limits after the start wins: a flagged frame (25), the next reported
    // frame (40) or the given end (100 or 30). The start's own entry does not end the stretch.
    AnomalyReport r;
    r.all = {10, 40};
    EXPECT_EQ(swapStretchEnd(r, {25}, 10, 100), 25);
    EXPECT_EQ(swapStretchEnd(r, {}, 10, 100), 40);
    EXPECT_EQ(swapStretchEnd(r, {}, 40, 100), 100);
    EXPECT_EQ(swapStretchEnd(r, {}, 10, 30), 30);
}

TEST_F(AnomaliesTest, OnlyTheRangeIsScanned) {
    // One fault on either side of the range 60 to 140, a leap before it and a lost frame after it.
    heads[50] += cv::Point(110, 0);
    flagged.push_back(150);
    const AnomalyReport r = findAnomalies(heads, tails, flagged, AnalysisRange{60, 140});
    EXPECT_TRUE(r.all.empty());
}

}  // namespace
}  // namespace velkor
