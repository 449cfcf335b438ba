#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

// A decoded frame converted a part at a time must give, pixel for pixel, toGrey of the colour
// frame inside the part (0 where keep does not cover) and leave the rest of the image alone: on
// every frame, in sequence and after jumps, for parts anywhere in the frame, at both codecs and
// sizes, and at a width the cut conversion does not serve.
TEST(GreyConverter, PartsMatchTheGreyOfTheColourFrame) {
    struct Case {
        cv::Size size;
        const char* fourcc;
    };
    const Case cases[] = {{{640, 480}, "avc1"},
                          {{1280, 720}, "avc1"},
                          {{640, 480}, "MJPG"},
                          {{1280, 720}, "MJPG"},
                          {{642, 482}, "avc1"}};
    constexpr uchar kUntouched = 77;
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
        const int w = o.width, h = o.height;
        const cv::Rect whole(0, 0, w, h);
        const cv::Rect keeps[] = {whole, cv::Rect(31, 17, w / 2, h / 3), cv::Rect(-10, h / 2, w + 40, h),
                                  cv::Rect(5, 5, 0, 0)};
        // A search window at odd places, at the frame's edges, and parts reaching past them.
        const cv::Rect parts[] = {whole,
                                  cv::Rect(33, 19, w / 3, h / 3),
                                  cv::Rect(w - w / 3 - 1, h - h / 3 - 1, w / 3, h / 3),
                                  cv::Rect(0, 0, w / 3 + 5, h / 3 + 3),
                                  cv::Rect(w - 7, 3, 20, 9),
                                  cv::Rect(101, 77, 1, 1),
                                  cv::Rect(-20, -20, w + 40, 50),
                                  cv::Rect(w, h, 10, 10)};
        VideoSource colour, decoded;
        ASSERT_TRUE(colour.openVideo(path).ok());
        ASSERT_TRUE(decoded.openVideo(path).ok());
        GreyConverter converter;
        DecodedFrame frame;
        cv::Mat bgr, grey, got;
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3, 11, 0}) {
            ASSERT_TRUE(colour.fetchFrame(i, bgr).ok());
            ASSERT_TRUE(decoded.fetchDecoded(i, frame).ok());
            toGrey(bgr, grey);
            for (const cv::Rect& keep : keeps) {
                for (const cv::Rect& part : parts) {
                    got.create(h, w, CV_8UC1);
                    got.setTo(kUntouched);
                    ASSERT_TRUE(converter.convert(frame, part, keep, got));
                    cv::Mat expected(h, w, CV_8UC1, cv::Scalar(kUntouched));
                    const cv::Rect in = part & whole;
                    expected(in).setTo(0);
                    if (!(in & keep).empty()) grey(in & keep).copyTo(expected(in & keep));
                    ASSERT_EQ(got.size(), expected.size());
                    ASSERT_EQ(cv::countNonZero(got != expected), 0)
                        << c.fourcc << " " << c.size << " keep " << keep << " part " << part << " frame "
                        << i;
                }
            }
        }
    }
}

TEST(FetchDecoded, PastTheEndIsTheEndAndLeavesNoFrame) {
    testing::TempDir dir;
    const std::string path = dir.file("short.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 5, 160, 120));
    VideoSource source;
    ASSERT_TRUE(source.openVideo(path).ok());
    DecodedFrame frame;
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(source.fetchDecoded(4, frame).ok());
    EXPECT_FALSE(frame.empty());
    const FetchResult end = source.fetchDecoded(5, frame);
    EXPECT_EQ(end.status, FetchStatus::End);
    EXPECT_EQ(end.end, 5);
    EXPECT_TRUE(frame.empty());
    cv::Mat grey;
    EXPECT_FALSE(GreyConverter().convert(frame, cv::Rect(0, 0, 160, 120), cv::Rect(0, 0, 160, 120), grey));
}

}  // namespace
}  // namespace velkor
