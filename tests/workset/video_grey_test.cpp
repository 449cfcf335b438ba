#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

// The grey fetch must give, pixel for pixel, toGrey of the colour frame with everything outside
// keep set to 0, on every frame, in sequence and after jumps.
TEST(FetchGrey, MatchesTheGreyOfTheColourFrameInsideKeep) {
    struct Case {
        cv::Size size;
        const char* fourcc;
    };
    const Case cases[] = {
        {{640, 480}, "avc1"}, {{1280, 720}, "avc1"}, {{640, 480}, "MJPG"}, {{1280, 720}, "MJPG"}};
    testing::TempDir dir;
    for (const Case& c : cases) {
        FishVideoOptions o;
        o.width = c.size.width;
        o.height = c.size.height;
        o.frames = 12;
        o.fourcc = c.fourcc;
        o.dark_surround = true;
        o.vignetting = 0.3;
        const std::string path = dir.file(std::string("grey_") + c.fourcc + std::to_string(o.width) +
                                          (o.fourcc == "MJPG" ? ".avi" : ".mp4"));
        ASSERT_TRUE(writeFishVideo(path, o)) << path;
        const cv::Rect keeps[] = {cv::Rect(0, 0, o.width, o.height),
                                  cv::Rect(31, 17, o.width / 2, o.height / 3),
                                  cv::Rect(-10, o.height / 2, o.width + 40, o.height), cv::Rect(5, 5, 0, 0)};
        for (const cv::Rect& keep : keeps) {
            VideoSource colour, grey;
            ASSERT_TRUE(colour.open(path));
            ASSERT_TRUE(grey.open(path));
            cv::Mat frame, expected, got;
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3, 11, 0}) {
                ASSERT_TRUE(colour.fetch(i, frame));
                ASSERT_TRUE(grey.fetchGrey(i, got, keep).ok());
                cv::Mat whole;
                toGrey(frame, whole);
                expected = cv::Mat::zeros(whole.size(), CV_8UC1);
                const cv::Rect in = keep & cv::Rect(0, 0, whole.cols, whole.rows);
                if (!in.empty()) whole(in).copyTo(expected(in));
                ASSERT_EQ(got.size(), expected.size());
                ASSERT_EQ(cv::countNonZero(got != expected), 0)
                    << c.fourcc << " " << c.size << " keep " << keep << " frame " << i;
            }
        }
    }
}

TEST(FetchGrey, PastTheEndIsTheEnd) {
    testing::TempDir dir;
    const std::string path = dir.file("short.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 5, 160, 120));
    VideoSource source;
    ASSERT_TRUE(source.open(path));
    cv::Mat grey;
    EXPECT_TRUE(source.fetchGrey(4, grey, cv::Rect(0, 0, 160, 120)).ok());
    const FetchResult end = source.fetchGrey(5, grey, cv::Rect(0, 0, 160, 120));
    EXPECT_EQ(end.status, FetchStatus::End);
    EXPECT_EQ(end.end, 5);
}

}  // namespace
}  // namespace velkor
