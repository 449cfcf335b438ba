#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/run_velkor_track.h"
#include "support/test_video.h"
#include "synth/fish_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;

// The decoded frames of a generated video, written into folder: as 8-bit PNG colour frames, or as
// 16-bit grey TIFF frames with the grey spread over the upper bits.
void writeFrames(const std::string& video, const std::string& folder, bool sixteen_bit) {
    std::filesystem::create_directories(folder);
    const auto source = testing::openedVideo(video);
    ASSERT_TRUE(source);
    cv::Mat frame, grey, wide;
    for (int i = 0; i < source->frameCount(); ++i) {
        ASSERT_TRUE(source->fetchFrame(i, frame).ok());
        if (!sixteen_bit) {
            ASSERT_TRUE(cv::imwrite(folder + "/frame_" + std::to_string(i) + ".png", frame));
            continue;
        }
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        grey.convertTo(wide, CV_16U, 200.0);
        ASSERT_TRUE(cv::imwrite(folder + "/frame_" + std::to_string(i) + ".tif", wide));
    }
}

TEST(ImageFolder, APngFolderOfAVideosFramesGivesThatVideosResultFile) {
    TempDir dir;
    FishVideoOptions o;
    o.frames = 40;
    ASSERT_TRUE(writeFishVideo(dir.file("fish.avi"), o));
    writeFrames(dir.file("fish.avi"), dir.file("frames"), false);

    const auto video = runVelkorTrack(dir, dir.file("fish.avi") + " --quiet --out " + dir.file("video.txt"));
    ASSERT_EQ(video.status, 0) << video.err;
    // A trailing slash names the same folder; the folder's name gives the default file name.
    const auto folder = runVelkorTrack(dir, dir.file("frames/") + " --fps 25");
    ASSERT_EQ(folder.status, 0) << folder.err;
    EXPECT_NE(folder.out.find("frames: 40 image frames at 25 fps (--fps)"), std::string::npos) << folder.out;
    EXPECT_EQ(readFile(dir.file("frames_tracking.txt")), readFile(dir.file("video.txt")));
}

TEST(ImageFolder, ASixteenBitTiffFolderTracks) {
    TempDir dir;
    FishVideoOptions o;
    o.frames = 30;
    FishVideo truth;
    ASSERT_TRUE(writeFishVideo(dir.file("fish.avi"), o, &truth));
    writeFrames(dir.file("fish.avi"), dir.file("tiff"), true);
    const auto run = runVelkorTrack(dir, dir.file("tiff") + " --quiet --suspicious " + dir.file("lost.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string result = readFile(dir.file("tiff_tracking.txt"));
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 31) << result;
    EXPECT_EQ(readFile(dir.file("lost.txt")), "");
}

TEST(ImageFolder, AFolderWithoutFramesIsRefusedWithItsReason) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("empty"));
    const auto run = runVelkorTrack(dir, dir.file("empty") + " --quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no image frames"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty_tracking.txt")));
}

}  // namespace
}  // namespace velkor
