/*
 * Runs the well detector on synthetic plates whose true layout is known from the plan that drew
 * them. Options lead to a plan, the plan to a grey image, and the grid, shape, tilt and positions
 * found are compared with the plan. The parameterised test covers whole plates without a hint; the
 * others cover hints that name a grid or restrict the search, and images that hold no regular
 * grid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "setup/well_detection.h"
#include "synth/real_plate_video.h"

namespace velkor {
namespace {

struct PlateCase {
    const char* name;
    RealPlateOptions options;
};

// Three rows of four wells at a 130 px pitch span 390 x 260 px between the outer centres, which
// leaves room for the tilt inside 640 x 480. The tilt is negative, unlike the one of
// dimCornerPlate, so a lost sign would miss the 0.3 degree tolerance.
RealPlateOptions squareWells() {
    RealPlateOptions o;
    o.rows = 3;
    o.cols = 4;
    o.frame = cv::Size(640, 480);
    o.pitch = 130;
    o.well_radius = 52;
    o.round_wells = false;
    o.tilt_deg = -2.0;
    return o;
}

RealPlateOptions dimCornerPlate() {
    RealPlateOptions o = realPlate48();
    o.tilt_deg = 2.5;
    return o;
}

class WellPlates : public ::testing::TestWithParam<PlateCase> {};

// The wells of generated plates (counts, tilts, light falling off to the corners, larvae lying on
// the floors) found on the background and on a frame, each centre within 3 px of the drawn one,
// numbered row by row.
TEST_P(WellPlates, EveryWellFoundOnItsPitch) {
    const RealPlateOptions& o = GetParam().options;
    const RealPlate plan = planRealPlate(o);
    cv::Mat frame;
    cv::cvtColor(renderRealPlateFrame(o, plan, 0), frame, cv::COLOR_BGR2GRAY);
    for (const cv::Mat& image : {emptyRealPlateGrey(o, plan), frame}) {
        const FoundWells found = detectWells(image);
        ASSERT_EQ(found.status, WellDetection::Found) << found.detail;
        EXPECT_EQ(found.rows, o.rows);
        EXPECT_EQ(found.cols, o.cols);
        EXPECT_EQ(found.shape, o.round_wells ? ArenaShape::Circle : ArenaShape::Rectangle);
        EXPECT_NEAR(found.tilt_deg, o.tilt_deg, 0.3);
        // Fatal on purpose: the loop below indexes the found wells by the plan's numbers.
        ASSERT_EQ(found.wells.size(), plan.wells.size());
        for (std::size_t n = 0; n < plan.wells.size(); ++n) {
            EXPECT_LE(cv::norm(found.centres[n] - plan.wells[n].centre), 3.0) << "well " << n + 1;
            const cv::Rect& r = found.wells[n];
            // Halving as double keeps the half pixel of an odd width or height.
            EXPECT_LE(cv::norm(cv::Point2d(r.x + r.width / 2.0, r.y + r.height / 2.0) - plan.wells[n].centre),
                      3.0);
            // The square holds the wall's edge, where a larva may lie.
            EXPECT_GE(r.width, 2 * plan.wells[n].radius);
        }
    }
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Plates, WellPlates,
                         ::testing::Values(PlateCase{"Wells24", realPlate24()},
                                           PlateCase{"Wells48", realPlate48()},
                                           PlateCase{"Wells96", realPlate96()},
                                           PlateCase{"SquareWells", squareWells()},
                                           PlateCase{"SteeperTilt", dimCornerPlate()}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WellDetection, AGridHintThatDiffersIsRefusedAndAHintThatFitsIsKept) {
    const RealPlateOptions o = realPlate24();
    const cv::Mat background = emptyRealPlateGrey(o, planRealPlate(o));
    WellHint other;
    // This plate has 4 rows of 6, so a 6 x 8 hint contradicts it; the message must name the grid
    // that was seen.
    other.rows = 6;
    other.cols = 8;
    const FoundWells refused = detectWells(background, other);
    EXPECT_EQ(refused.status, WellDetection::OtherGrid);
    EXPECT_TRUE(refused.wells.empty());
    EXPECT_NE(refused.detail.find("4 x 6"), std::string::npos) << refused.detail;
    WellHint fits;
    fits.rows = 4;
    fits.cols = 6;
    EXPECT_EQ(detectWells(background, fits).wells.size(), 24u);
}

TEST(WellDetection, OnlyTheWellsInsideTheBoxAreFound) {
    const RealPlateOptions o = realPlate24();
    const RealPlate plan = planRealPlate(o);
    WellHint hint;
    // The first two rows' wells.
    hint.within = cv::Rect(60, 60, 860, 300);
    const FoundWells found = detectWells(emptyRealPlateGrey(o, plan), hint);
    ASSERT_EQ(found.status, WellDetection::Found) << found.detail;
    ASSERT_EQ(found.wells.size(), 12u);
    // Index 11 is the last well of the second row, 2 * 6 - 1, so the wells in the box keep the
    // plate's order.
    EXPECT_LE(cv::norm(found.centres[11] - plan.wells[11].centre), 3.0);
}

TEST(WellDetection, NothingLikeAPlateFindsNoWells) {
    cv::Mat plain(240, 320, CV_8UC1, cv::Scalar(180));
    cv::Mat noise(plain.size(), CV_8UC1);
    // In 8 bits the negative half of the noise is cut to 0, so it only brightens the plain 180 by
    // a few levels.
    cv::randn(noise, 0, 4);
    plain += noise;
    EXPECT_NE(detectWells(plain).status, WellDetection::Found);
    EXPECT_EQ(detectWells(cv::Mat()).status, WellDetection::NoBackground);
    // Scattered blobs of one size are no grid.
    cv::Mat scattered(400, 400, CV_8UC1, cv::Scalar(60));
    for (cv::Point c : {cv::Point(50, 60), cv::Point(300, 90), cv::Point(170, 330), cv::Point(330, 300)})
        cv::circle(scattered, c, 30, cv::Scalar(200), cv::FILLED);
    EXPECT_EQ(detectWells(scattered).status, WellDetection::Irregular);
}

}  // namespace
}  // namespace velkor
