/*
 * Runs the headless tracker on folders of still images and checks that they give what a video of
 * the same frames gives. writeFrames decodes a clip into one image per frame, in the file type a
 * test asks for. The tool then runs on that folder, and its result file is compared with the
 * video's or checked for its line count. The last test hands over an empty folder and expects a
 * refusal that leaves no result file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli/run_velkor_track.h"
#include "support/recorded_clip.h"
#include "support/test_video.h"
#include "synth/fish_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;

enum class FrameFiles {
    ColourPng,   // 8-bit colour, as decoded
    GreyTiff,    // 8-bit grey, as a monochrome camera writes them
    WideTiff16,  // 16-bit grey with the grey spread over the upper bits
};

// The decoded frames of a video, written into folder.
void writeFrames(const std::string& video, const std::string& folder, FrameFiles files) {
    std::filesystem::create_directories(folder);
    const auto source = testing::openedVideo(video);
    // A failed ASSERT returns from this function only, so the calling test still goes on after it.
    ASSERT_TRUE(source);
    cv::Mat frame, grey, wide;
    for (int i = 0; i < source->frameCount(); ++i) {
        ASSERT_TRUE(source->fetchFrame(i, frame).ok());
        // The number has no leading zeros. As text, frame_10 sorts before frame_2, so a result
        // equal to the video's needs the tool to take the frames in number order.
        const std::string name = folder + "/frame_" + std::to_string(i);
        if (files == FrameFiles::ColourPng) {
            ASSERT_TRUE(cv::imwrite(name + ".png", frame));
            continue;
        }
        toGrey(frame, grey);
        // White, 255, becomes 51000, which still fits below 65535, so no grey level saturates.
        if (files == FrameFiles::WideTiff16) grey.convertTo(grey, CV_16U, 200.0);
        ASSERT_TRUE(cv::imwrite(name + ".tif", grey));
    }
}

TEST(ImageFolder, APngFolderOfAVideosFramesGivesThatVideosResultFile) {
    TempDir dir;
    FishVideoOptions o;
    o.frames = 40;
    ASSERT_TRUE(writeFishVideo(dir.file("fish.avi"), o));
    writeFrames(dir.file("fish.avi"), dir.file("frames"), FrameFiles::ColourPng);

    const auto video = runVelkorTrack(dir, dir.file("fish.avi") + " --quiet --out " + dir.file("video.txt"));
    ASSERT_EQ(video.status, 0) << video.err;
    // A trailing slash names the same folder; the folder's name gives the default file name.
    const auto folder = runVelkorTrack(dir, dir.file("frames/") + " --fps 25");
    ASSERT_EQ(folder.status, 0) << folder.err;
    EXPECT_NE(folder.out.find("frames: 40 image frames at 25 fps (--fps)"), std::string::npos) << folder.out;
    // PNG is lossless, so both runs see the same pixels and the files can be compared byte for
    // byte.
    EXPECT_EQ(readFile(dir.file("frames_tracking.txt")), readFile(dir.file("video.txt")));
}

TEST(ImageFolder, ASixteenBitTiffFolderTracks) {
    TempDir dir;
    FishVideoOptions o;
    o.frames = 30;
    FishVideo truth;
    ASSERT_TRUE(writeFishVideo(dir.file("fish.avi"), o, &truth));
    writeFrames(dir.file("fish.avi"), dir.file("tiff"), FrameFiles::WideTiff16);
    const auto run = runVelkorTrack(dir, dir.file("tiff") + " --quiet --suspicious " + dir.file("lost.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string result = readFile(dir.file("tiff_tracking.txt"));
    // 30 frames and the aquarium line at the top.
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 31) << result;
    EXPECT_EQ(readFile(dir.file("lost.txt")), "");
}

// The recorded larva came from the camera as grey TIFF frames: those frames give the result file
// of the clip made from them.
TEST(ImageFolder, TheRecordedLarvaTracksFromItsTiffFrames) {
    const std::string clip = testing::recordedClip("larva-dish.mp4");
    if (clip.empty()) GTEST_SKIP() << "larva-dish.mp4 is not in the shared data folder";
    TempDir dir;
    writeFrames(clip, dir.file("larva"), FrameFiles::GreyTiff);
    const std::string common = " --quiet --aquarium 53,25,971,986 --suspicious ";
    const auto video =
        runVelkorTrack(dir, clip + common + dir.file("video_lost.txt") + " --out " + dir.file("video.txt"));
    ASSERT_EQ(video.status, 0) << video.err;
    const auto folder = runVelkorTrack(dir, dir.file("larva") + common + dir.file("folder_lost.txt"));
    ASSERT_EQ(folder.status, 0) << folder.err;
    const std::string result = readFile(dir.file("larva_tracking.txt"));
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 98 + 1);
    EXPECT_EQ(result, readFile(dir.file("video.txt")));
    // The two lists are compared with each other, not with an empty file: a frame that is lost in
    // the clip must be lost in the folder too.
    EXPECT_EQ(readFile(dir.file("folder_lost.txt")), readFile(dir.file("video_lost.txt")));
}

TEST(ImageFolder, AFolderWithoutFramesIsRefusedWithItsReason) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("empty"));
    const auto run = runVelkorTrack(dir, dir.file("empty") + " --quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no image frames"), std::string::npos) << run.err;
    // The result would have gone here by default, named after the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty_tracking.txt")));
}

}  // namespace
}  // namespace velkor
