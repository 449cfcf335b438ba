#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "support/test_video.h"
#include "workset/image_folder_source.h"

namespace velkor {
namespace {

// The grey of a rectangle, fetched through the interface, is the frame's grey there and 0 where
// keep does not reach, for a video (converted from its decoded planes) and for a folder of frames
// (converted from its colour image); outside the rectangle the grey keeps what it held.
TEST(FrameSource, FetchGreyOfARectangleMatchesTheWholeFramesGrey) {
    testing::TempDir dir;
    ASSERT_TRUE(testing::writeNumberedVideo(dir.file("numbered.avi"), 4, 240, 40));
    const std::shared_ptr<FrameSource> video = testing::openedVideo(dir.file("numbered.avi"));
    ASSERT_TRUE(video);
    std::filesystem::create_directories(dir.file("frames"));
    cv::Mat frame;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(video->fetchFrame(i, frame).ok());
        ASSERT_TRUE(cv::imwrite(dir.file("frames/f" + std::to_string(i) + ".png"), frame));
    }
    VideoOpenResult opened;
    const std::shared_ptr<FrameSource> folder = openFrameSource(dir.file("frames"), 30.0, opened);
    ASSERT_TRUE(folder) << opened.message();

    const cv::Rect part(20, 4, 150, 30), keep(40, 0, 300, 20);
    for (const auto& source : {video, folder}) {
        GreyConverter converter;
        for (int i : {2, 0, 3}) {
            cv::Mat grey(40, 240, CV_8UC1, cv::Scalar(7)), whole, colour;
            ASSERT_TRUE(source->fetchGrey(i, part, keep, grey, converter).ok()) << source->name();
            ASSERT_TRUE(source->fetchFrame(i, colour).ok());
            toGrey(colour, whole);
            cv::Mat expected(40, 240, CV_8UC1, cv::Scalar(7));
            expected(part).setTo(0);
            whole(part & keep).copyTo(expected(part & keep));
            EXPECT_EQ(cv::norm(grey, expected, cv::NORM_INF), 0.0) << source->name() << " frame " << i;
        }
        cv::Mat grey;
        EXPECT_EQ(source->fetchGrey(4, part, keep, grey, converter).status, FetchStatus::End)
            << source->name();
    }
}

}  // namespace
}  // namespace velkor
