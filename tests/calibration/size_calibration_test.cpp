/*
 * Checks fish-size counting on a picture small enough to count by hand. binaryPreview turns a
 * frame, a background and a mask into a difference and a binary picture, and sizeStatistics
 * reduces that pair to a count and the least, greatest and average difference. Otsu's threshold is
 * tried separately on a two-level picture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/size_calibration.h"

namespace velkor {
namespace {

// A 4 x 3 background of 100 and a frame whose differences are 0, 1, ... 11 in raster order.
struct Scene {
    cv::Mat bg = cv::Mat(3, 4, CV_8UC1, cv::Scalar(100));
    cv::Mat grey;
    Scene() {
        grey = bg.clone();
        // Odd pixels are brighter and even ones darker than the background, 101 and then 98, so
        // the expected values hold only for absolute differences.
        for (int i = 0; i < 12; ++i) grey.data[i] = static_cast<uchar>(100 + (i % 2 ? i : -i));
    }
};

TEST(SizeCalibration, CountsStrictlyAboveTheThresholdInsideTheMask) {
    Scene sc;
    struct Case {
        const char* name;
        cv::Rect mask;
        int threshold;
        int size, min, max;
    };
    // Min and max are differences, not sizes. The mask {0, 1, 2, 2} covers differences 4, 5, 8 and
    // 9; above 4 that leaves three, from 5 to 9. The last mask is clipped to the two pixels 10 and
    // 11.
    const Case cases[] = {
        {"threshold 0 counts every difference of 1 or more", {0, 0, 4, 3}, 0, 11, 1, 11},
        {"equal to the threshold does not count", {0, 0, 4, 3}, 5, 6, 6, 11},
        {"outside the mask never counts", {0, 1, 2, 2}, 4, 3, 5, 9},
        {"mask partly outside the frame", {2, 2, 10, 10}, 0, 2, 10, 11},
    };
    for (const Case& c : cases) {
        cv::Mat diff, binary;
        ASSERT_EQ(binaryPreview(sc.grey, sc.bg, c.mask, c.threshold, diff, binary), PreviewStatus::Made)
            << c.name;
        const SizeStatistics st = sizeStatistics(diff, binary);
        EXPECT_EQ(st.size_fish, c.size) << c.name;
        EXPECT_EQ(st.min_fish, c.min) << c.name;
        EXPECT_EQ(st.max_fish, c.max) << c.name;
    }
}

TEST(SizeCalibration, NothingCountedAndUnusableInputs) {
    Scene sc;
    cv::Mat diff, binary;
    // An aquarium dragged up and to the left has negative extent and keeps nothing.
    ASSERT_EQ(binaryPreview(sc.grey, sc.bg, {3, 2, -2, -2}, 0, diff, binary), PreviewStatus::Made);
    // With no pixel counted, the extremes stay at the int limits they start from and the average
    // is not a number, so callers must look at size_fish first.
    const SizeStatistics st = sizeStatistics(diff, binary);
    EXPECT_EQ(st.size_fish, 0);
    EXPECT_EQ(st.max_fish, -2147483647 - 1);
    EXPECT_EQ(st.min_fish, 2147483647);
    EXPECT_TRUE(std::isnan(st.ave_fish));

    // diff and binary are reused from the call above, so the check below also covers leftovers of
    // an earlier preview.
    EXPECT_EQ(binaryPreview(sc.grey, cv::Mat::zeros(5, 5, CV_8UC1), {0, 0, 4, 3}, 0, diff, binary),
              PreviewStatus::BackgroundMismatch);
    EXPECT_TRUE(binary.empty());
}

TEST(SizeCalibration, AverageAndOtsu) {
    Scene sc;
    cv::Mat diff, binary;
    binaryPreview(sc.grey, sc.bg, {0, 0, 4, 3}, 8, diff, binary);
    EXPECT_DOUBLE_EQ(sizeStatistics(diff, binary).ave_fish, 10.0);  // 9, 10, 11

    cv::Mat two = cv::Mat::zeros(10, 10, CV_8UC1);
    two(cv::Rect(0, 0, 5, 10)).setTo(200);
    two.at<uchar>(9, 9) = 255;  // outside the rectangle below, ignored
    // The rectangle holds 45 pixels of 200 and 36 of 0; with strictly-above counting, any
    // threshold from 0 to 199 separates them.
    const int t = otsuThresholdInRect(two, {0, 0, 9, 9});
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 200);
    // A rectangle wholly outside the picture gives -1, which cannot be confused with the valid
    // threshold 0.
    EXPECT_EQ(otsuThresholdInRect(two, {20, 20, 5, 5}), -1);
}

}  // namespace
}  // namespace velkor
