/*
 * Checks that a background is built from three captures by averaging, for a pixel, the two values
 * that lie closest together, so that one outlier drops out. The scalar rule is tested first, then
 * createBackground applies it to whole images once the three captures are flagged as set and agree
 * in size.
 */
#include <gtest/gtest.h>

#include "setup/background_model.h"

namespace velkor {
namespace {

TEST(BackgroundPixel, MeanOfTheTwoThatAgreeBest) {
    struct Case {
        int a, b, c, out;
    };
    const Case cases[] = {
        {10, 13, 200, 12},    // 11.5 rounds to even 12
        {10, 11, 250, 10},    // 10.5 rounds to even 10
        {100, 104, 96, 102},  // d12 = d13: (1st, 2nd) kept
        {50, 60, 55, 52},     // (1st, 3rd) kept, d23 not strictly smaller
        {0, 100, 102, 101},   // (2nd, 3rd) strictly closest
        {255, 255, 0, 255},  {7, 7, 7, 7},
    };
    // Take 50, 60, 55: the first and third differ by 5, as do the second and third, and the tie
    // keeps the earlier pair. Their mean 52.5 rounds to the even 52.
    for (const Case& c : cases)
        EXPECT_EQ(backgroundPixel(c.a, c.b, c.c), c.out) << c.a << "," << c.b << "," << c.c;
}

TEST(CreateBackground, BuildsPerPixelAndNeedsThreeEqualCaptures) {
    TrackingSession s;
    cv::Mat a = (cv::Mat_<uchar>(1, 3) << 10, 50, 0);
    cv::Mat b = (cv::Mat_<uchar>(1, 3) << 13, 60, 100);
    cv::Mat c = (cv::Mat_<uchar>(1, 3) << 200, 55, 102);
    s.background.bcgd1st = a;
    s.background.bcgd2nd = b;
    s.background.bcgd3rd = c;
    // The third image is already assigned but its flag is not, which must still count as a missing
    // capture.
    s.background.bcgd1st_set = s.background.bcgd2nd_set = true;
    EXPECT_EQ(createBackground(s.background), BackgroundStatus::MissingCapture);
    EXPECT_FALSE(s.background.background_set);

    s.background.bcgd3rd_set = true;
    s.background.bcgd3rd = cv::Mat::zeros(2, 3, CV_8UC1);
    EXPECT_EQ(createBackground(s.background), BackgroundStatus::CapturesDiffer);
    EXPECT_FALSE(s.background.background_set);
    // The size check has to come before any output is written, so a refusal leaves the image
    // empty.
    EXPECT_TRUE(s.background.bcgdImg.empty());

    s.background.bcgd3rd = c;
    ASSERT_EQ(createBackground(s.background), BackgroundStatus::Built);
    EXPECT_TRUE(s.background.background_set);
    const cv::Mat expected = (cv::Mat_<uchar>(1, 3) << 12, 52, 101);
    // The comparison yields a mask that is nonzero where pixels differ, so a count of zero means
    // equal images.
    EXPECT_EQ(cv::countNonZero(s.background.bcgdImg != expected), 0);

    s.background.bcgd1st = s.background.bcgd2nd = s.background.bcgd3rd = b;
    ASSERT_EQ(createBackground(s.background), BackgroundStatus::Built);
    EXPECT_EQ(cv::countNonZero(s.background.bcgdImg != b), 0);
}

}  // namespace
}  // namespace velkor
