#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "support/test_video.h"
#include "tracking/frame_reader.h"
#include "workset/video_source.h"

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
        FrameReader reader(testing::openedVideo(path), start, cv::Rect(0, 0, 240, 40));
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
    ASSERT_TRUE(shared->openVideo(path).ok());
    // The reader cannot open a copy of its own once the file is gone, so it reads through the
    // shared source.
    std::filesystem::remove(path);
    FrameReader reader(shared, 2, cv::Rect(0, 0, 240, 30));
    cv::Mat grey;
    ASSERT_TRUE(reader.next(grey));
    EXPECT_EQ(numberOf(grey), 2);
    EXPECT_EQ(cv::countNonZero(grey.rowRange(30, 40)), 0);
    EXPECT_GT(cv::countNonZero(grey.rowRange(20, 30)), 0);
    // Giving up early (as a cancelled run does) stops the decoder without hanging.
}

// The box is converted on its own, yet every pixel in it equals the whole frame's grey, for
// boxes inside the frame, touching its edges and reaching beyond them.
TEST(FrameReader, GreyInsideKeepEqualsTheWholeFramesGrey) {
    testing::TempDir dir;
    const std::string path = dir.file("numbered.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 4, 240, 40));
    VideoSource plain;
    ASSERT_TRUE(plain.openVideo(path).ok());
    for (const cv::Rect keep : {cv::Rect(13, 5, 101, 27), cv::Rect(0, 0, 240, 40), cv::Rect(200, 30, 90, 20),
                                cv::Rect(-5, -5, 10, 10), cv::Rect(300, 0, 5, 5)}) {
        FrameReader reader(testing::openedVideo(path), 0, keep);
        cv::Mat grey, frame, whole;
        for (int i = 0; reader.next(grey); ++i) {
            ASSERT_TRUE(plain.fetchFrame(i, frame).ok());
            toGrey(frame, whole);
            cv::Mat expected = cv::Mat::zeros(whole.size(), CV_8UC1);
            const cv::Rect in = keep & cv::Rect(0, 0, whole.cols, whole.rows);
            if (!in.empty()) whole(in).copyTo(expected(in));
            EXPECT_EQ(cv::norm(grey, expected, cv::NORM_INF), 0.0) << keep << " frame " << i;
        }
    }
}

}  // namespace
}  // namespace velkor
