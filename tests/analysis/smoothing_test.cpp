/*
 * Checks the smoothing of tail positions from both sides: noise must shrink, while still or steady
 * courses, marked or flagged frames and frames outside the range must come back unchanged. The
 * noise comes from generators with fixed seeds, so each run sees the same courses.
 */
#include "analysis/smoothing.h"

#include <cmath>

#include <gtest/gtest.h>

namespace velkor {
namespace {

cv::Point onLine(int f) { return {100 + 2 * f, 50 + f}; }

// Distance of p from the line through onLine(f) for all f.
double offLine(cv::Point p) { return std::abs((p.x - 100) - 2.0 * (p.y - 50)) / std::sqrt(5.0); }

TEST(Smoothing, NoisyStraightCourseGetsCloserToTheLine) {
    FramePoints tails;
    cv::RNG rng(11);
    // The upper bound of uniform is exclusive, so each coordinate moves by -3 to 3 pixels.
    for (int f = 0; f < 120; ++f) tails[f] = onLine(f) + cv::Point(rng.uniform(-3, 4), rng.uniform(-3, 4));
    const FramePoints smooth = smoothTails(tails, {}, {}, AnalysisRange{0, 119});
    double before = 0, after = 0;
    for (int f = 0; f < 120; ++f) {
        // Squared distance across the line only: an offset of (3, -3) counts 9 / sqrt(5), about
        // 4.0 pixels, while a shift along the course counts nothing.
        before += std::pow(offLine(tails[f]), 2);
        after += std::pow(offLine(smooth.at(f)), 2);
    }
    EXPECT_LT(after, 0.5 * before);
}

TEST(Smoothing, StillAndSteadyCoursesAreUnchanged) {
    struct Case {
        const char* name;
        cv::Point (*at)(int);
    };
    const Case cases[] = {
        {"still", [](int) { return cv::Point(40, 30); }},
        {"steady line", onLine},
        {"steady line backwards", [](int f) { return cv::Point(500 - 3 * f, 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePoints tails;
        // Plain averaging would fail at the ends of a moving course: x 500, 497, 494 averages to
        // 497, which would pull frame 0 by 3 pixels.
        for (int f = 0; f < 40; ++f) tails[f] = c.at(f);
        EXPECT_EQ(smoothTails(tails, {}, {}, AnalysisRange{0, 39}), tails);
    }
}

TEST(Smoothing, MarkedAndFlaggedFramesStayAndCutStretches) {
    // Two still stretches at different places: joined, the smoother would pull each towards the
    // other; cut at the marked or flagged frame, both stay exactly where they are.
    FramePoints tails;
    for (int f = 0; f < 30; ++f) tails[f] = f < 15 ? cv::Point(10, 10) : cv::Point(200, 150);
    tails[15] = cv::Point(77, 33);
    // The same cut is asked for first through the marked set, then through the flagged set; with
    // neither, the jump at frame 15 is smoothed over and the tails change.
    EXPECT_EQ(smoothTails(tails, {15}, {}, AnalysisRange{0, 29}), tails);
    EXPECT_EQ(smoothTails(tails, {}, {15}, AnalysisRange{0, 29}), tails);
    EXPECT_NE(smoothTails(tails, {}, {}, AnalysisRange{0, 29}), tails);
}

TEST(Smoothing, MarkedNoisyTailsAndFramesOutsideTheRangeAreKept) {
    FramePoints tails;
    cv::RNG rng(5);
    for (int f = 0; f < 60; ++f) tails[f] = onLine(f) + cv::Point(rng.uniform(-4, 5), rng.uniform(-4, 5));
    const std::set<int> marked = {20, 21, 35};
    const FramePoints smooth = smoothTails(tails, marked, {40}, AnalysisRange{10, 49});
    for (int f : {0, 9, 20, 21, 35, 40, 50, 59}) EXPECT_EQ(smooth.at(f), tails.at(f)) << f;
    int changed = 0;
    // Of the 40 frames in the range, 4 are marked or flagged, so 36 may move. Without this count,
    // a smoother that returned its input would pass.
    for (int f = 10; f <= 49; ++f) changed += smooth.at(f) != tails.at(f);
    EXPECT_GT(changed, 10);
}

}  // namespace
}  // namespace velkor
