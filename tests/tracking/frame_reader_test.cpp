#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "support/test_video.h"
#include "tracking/frame_reader.h"

namespace velkor {
namespace {

int numberOf(const cv::Mat& grey) {
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return testing::readFrameNumber(bgr);
}

TEST(FrameReader, YieldsEachFrameFromTheStartInOrderThenEnds) {
    testing::TempDir dir;
    const std::string path = dir.file("numbered.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 20, 240, 40));
    for (int start : {0, 7, 19, 25}) {
        FrameReader reader(path, nullptr, start, cv::Rect(0, 0, 240, 40));
        cv::Mat grey;
        int expected = start;
        while (reader.next(grey)) {
            ASSERT_EQ(grey.type(), CV_8UC1);
            EXPECT_EQ(numberOf(grey), expected) << "start " << start;
            ++expected;
        }
        EXPECT_EQ(expected, std::max(start, 20)) << "start " << start;
        EXPECT_FALSE(reader.next(grey));
    }
}

TEST(FrameReader, FallsBackToTheSharedSourceAndMasksOutsideKeep) {
    testing::TempDir dir;
    const std::string path = dir.file("numbered.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 6, 240, 40));
    auto shared = std::make_shared<VideoSource>();
    ASSERT_TRUE(shared->open(path));
    // The reader cannot open this name itself, so it reads through the shared source.
    FrameReader reader(dir.file("gone.avi"), shared, 2, cv::Rect(0, 0, 240, 30));
    cv::Mat grey;
    ASSERT_TRUE(reader.next(grey));
    EXPECT_EQ(numberOf(grey), 2);
    EXPECT_EQ(cv::countNonZero(grey.rowRange(30, 40)), 0);
    EXPECT_GT(cv::countNonZero(grey.rowRange(20, 30)), 0);
    // Giving up early (as a cancelled run does) stops the decoder without hanging.
}

}  // namespace
}  // namespace velkor
