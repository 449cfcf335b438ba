/*
 * Draws synthetic well plates and checks what calibrateArenas measures on them. plateWith builds a
 * background, a grainy frame and the arenas; the tests pass all three on, then read both the
 * returned plate-wide result and the calibration written into each arena in place. Since the
 * arenas carry that state, a second call on the same plate overwrites what the first one left.
 */
#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgproc.hpp>

#include "calibration/plate_calibration.h"

namespace velkor {
namespace {

// Six 100-pixel wells on a lit, grainy floor, each holding a dark larva-like ellipse of the
// given half-length (0: an empty well).
struct Plate {
    cv::Mat background, frame;
    std::vector<Arena> arenas;
};

Plate plateWith(const std::vector<int>& half_lengths) {
    Plate p;
    // 200 rows by 300 columns hold two rows of three 100-pixel cells, so half_lengths may have at
    // most six entries.
    p.background = cv::Mat(200, 300, CV_8UC1, cv::Scalar(170));
    std::mt19937 rng(5);
    std::normal_distribution<double> grain(0.0, 2.0);
    p.frame = p.background.clone();
    for (int y = 0; y < p.frame.rows; ++y)
        for (int x = 0; x < p.frame.cols; ++x)
            p.frame.at<uchar>(y, x) = cv::saturate_cast<uchar>(170 + grain(rng));
    for (std::size_t n = 0; n < half_lengths.size(); ++n) {
        Arena arena;
        // Well 4 falls in column 1, row 1: its box starts at (105, 105), and the 90-pixel side
        // leaves 10 pixels to the next box.
        arena.aquarium.aquabox = {int(n % 3) * 100 + 5, int(n / 3) * 100 + 5, 90, 90};
        const cv::Point centre = (arena.aquarium.aquabox.tl() + arena.aquarium.aquabox.br()) / 2;
        if (half_lengths[n] > 0)
            cv::ellipse(p.frame, centre, {half_lengths[n], 3}, 30, 0, 360, cv::Scalar(90), cv::FILLED);
        p.arenas.push_back(arena);
    }
    return p;
}

TEST(PlateCalibration, EachWellMeasuresItsOwnFishAndAnEmptyOneTakesTheOthers) {
    struct Case {
        const char* name;
        std::vector<int> half_lengths;
        // Zero-based indexes of the wells expected to borrow the plate's median.
        std::vector<int> took_median;
    };
    const Case cases[] = {
        {"every well holds a fish", {10, 12, 10, 14, 10, 12}, {}},
        {"the first well is empty", {0, 12, 10, 14, 10, 12}, {0}},
        {"two wells are empty", {10, 0, 10, 14, 0, 12}, {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plate p = plateWith(c.half_lengths);
        const PlateCalibration result = calibrateArenas(p.frame, p.background, p.arenas, std::nullopt);
        EXPECT_TRUE(result.any_fish);
        EXPECT_EQ(result.took_median, c.took_median);
        EXPECT_TRUE(result.implausible.empty());
        for (std::size_t n = 0; n < p.arenas.size(); ++n) {
            const CalibrationState& cal = p.arenas[n].calibration;
            // An ellipse of half-axes h and 3 covers about 3πh pixels; an empty well searches for
            // the median fish at the median threshold.
            const int expected =
                c.half_lengths[n] > 0 ? int(3 * CV_PI * c.half_lengths[n]) : result.median_size;
            // For h = 10 the expected area is 94 pixels and the tolerance 94 / 4 + 3 = 26, which
            // leaves room for the ellipse's raster edge and stray grain.
            EXPECT_NEAR(cal.size_fish, expected, expected / 4 + 3) << "well " << n + 1;
            EXPECT_GT(cal.bin_threshold, 8) << "well " << n + 1;  // clear of the floor's grain
            if (c.half_lengths[n] == 0) {
                EXPECT_EQ(cal.bin_threshold, result.median_threshold);
            }
        }
    }
}

TEST(PlateCalibration, GivenThresholdOrSizeHoldsForEveryWell) {
    Plate p = plateWith({0, 12, 10, 14, 10, 12});
    PlateCalibration result = calibrateArenas(p.frame, p.background, p.arenas, 40);
    for (const Arena& arena : p.arenas) EXPECT_EQ(arena.calibration.bin_threshold, 40);
    EXPECT_EQ(p.arenas[0].calibration.size_fish, result.median_size);

    // With the size given too, no well needs a median, so took_median is empty although the first
    // well holds nothing.
    result = calibrateArenas(p.frame, p.background, p.arenas, 40, 77);
    for (const Arena& arena : p.arenas) EXPECT_EQ(arena.calibration.size_fish, 77);
    EXPECT_TRUE(result.took_median.empty());
}

TEST(PlateCalibration, NothingStandingOutIsReportedAndASingleAquariumKeepsWhatItMeasured) {
    Plate empty = plateWith({0, 0, 0});
    // No pixel can differ from a floor of 170 by more than 170, so a threshold of 250 leaves
    // nothing to find.
    EXPECT_FALSE(calibrateArenas(empty.frame, empty.background, empty.arenas, 250).any_fish);

    // One aquarium is never given a median of itself, even with a size no fish can have.
    Plate single = plateWith({40});
    // The smaller box cuts off the ellipse's right end, and a threshold of 3 lies within the
    // grain, so the measured size can mix fish and floor.
    single.arenas[0].aquarium.aquabox = {5, 5, 60, 60};
    const PlateCalibration result = calibrateArenas(single.frame, single.background, single.arenas, 3);
    EXPECT_TRUE(result.took_median.empty());
    EXPECT_GT(single.arenas[0].calibration.size_fish, 0);
}

}  // namespace
}  // namespace velkor
