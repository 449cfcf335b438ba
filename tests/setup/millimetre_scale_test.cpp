/*
 * Checks the conversion between video pixels and millimetres in both directions on one aquarium
 * box of 400 x 400 px that stands for 150 x 150 mm, so 1 px is 0.375 mm. The first three tests
 * call the conversions directly; the last goes through a session and watches which rectangle
 * components change.
 */
#include <limits>

#include <gtest/gtest.h>

#include "setup/millimetre_scale.h"

namespace velkor {
namespace {

const cv::Rect kBox(100, 50, 400, 400);
const cv::Point kReal(150, 150);

TEST(MillimetreScale, PixelRectangleToMillimetresRoundsHalvesToEven) {
    // 37.5 mm rounds to 38, 15 mm stays.
    EXPECT_EQ(pixelRectToMm({200, 150, 80, 40}, kBox, kReal), cv::Rect(38, 38, 30, 15));
    // 52.5 rounds to 52: (290 - 100) * 150 / 400 = 71.25, (190 - 50) * 150 / 400 = 52.5.
    EXPECT_EQ(pixelToMmY(190, kBox, kReal), 52);
    EXPECT_EQ(pixelToMmX(50, kBox, kReal), -19);  // -18.75, left of the aquarium
}

TEST(MillimetreScale, MillimetresToPixelsTruncateBeforeTheOffset) {
    EXPECT_EQ(mmToPixelX(38, kBox, kReal), 201);  // 15200 / 150 = 101
    EXPECT_EQ(mmToPixelY(38, kBox, kReal), 151);
    EXPECT_EQ(mmToPixelWidth(14, kBox, kReal), 37);
    EXPECT_EQ(mmToPixelHeight(40, kBox, kReal), 106);
    EXPECT_EQ(mmToPixelX(-1, kBox, kReal), 98);  // -400 / 150 truncates toward zero to -2
    EXPECT_EQ(mmRectToPixel({38, 38, 30, 14}, kBox, kReal), cv::Rect(201, 151, 80, 37));
}

TEST(MillimetreScale, HugeTypedValuesSaturateInsteadOfOverflowing) {
    const int big = std::numeric_limits<int>::max();
    EXPECT_EQ(mmToPixelWidth(big, kBox, kReal), big);
    EXPECT_EQ(mmToPixelX(big, kBox, kReal), big);
    // The limit applies to the sum with the offset: clamping the scaled value first would give the
    // minimum plus 50.
    EXPECT_EQ(mmToPixelY(std::numeric_limits<int>::min(), kBox, kReal), std::numeric_limits<int>::min());
    // The product 100000000 * 400 needs more than 32 bits although the quotient fits an int.
    EXPECT_EQ(mmToPixelWidth(100000000, kBox, kReal), 266666666);
}

TEST(MillimetreScale, UpdateRecomputesOnlyTheNamedComponents) {
    TrackingSession s;
    s.arena().aquarium.aquabox = kBox;
    s.arena().aquarium.boxarea_realsize = {300, 150};
    s.rois.ROIs = {{200, 150, 80, 40}, {100, 50, 400, 400}};
    // The negative starting values match no expected result, so a component left alone shows. The
    // first flag covers x and width, at 300 / 400 = 0.75 mm per px, the second y and height.
    s.rois.ROI_realsize = {{-1, -2, -3, -4}, {-1, -2, -3, -4}};

    updateRoiMillimetres(s.arena().aquarium, s.rois, true, false);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(75, -2, 60, -4));
    EXPECT_EQ(s.rois.ROI_realsize[1], cv::Rect(0, -2, 300, -4));

    updateRoiMillimetres(s.arena().aquarium, s.rois, false, true);
    EXPECT_EQ(s.rois.ROI_realsize[0], cv::Rect(75, 38, 60, 15));
    EXPECT_EQ(s.rois.ROI_realsize[1], cv::Rect(0, 0, 300, 150));
    EXPECT_EQ(s.rois.ROIs[0], cv::Rect(200, 150, 80, 40));
}

}  // namespace
}  // namespace velkor
