/*
 * Writes folders of pictures and reads them back through ImageFolderSource, using the number drawn
 * into each generated frame to tell which file was served. The tests fix the order of the names,
 * which files count as frames, how a damaged frame is reported, the brightness scale of 16-bit
 * pictures and the reasons for refusing a folder. A source must be opened before frames are
 * fetched, and the folder's contents are put in place before open() in each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/test_video.h"
#include "workset/image_folder_source.h"

namespace velkor {
namespace {

// A run of digits is compared as a number, so "a9b" comes before "a10a" because 9 < 10, before the
// letters after it matter. Equal names must give false both ways, as a sort requires of its
// ordering.
TEST(NaturalOrder, NumbersCompareByValue) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"img_2.tif", "img_10.tif", true},   {"img_10.tif", "img_2.tif", false},
        {"img_002.tif", "img_10.tif", true}, {"a9b", "a10a", true},
        {"frame.png", "frame1.png", true},   {"b1.png", "a2.png", false},
        {"img_7.tif", "img_7.tif", false},
    };
    for (const auto& c : cases) EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// The numbered frames of a generated video as PNG files img_0 ... img_(n-1), with a note, a
// folder and a hidden file beside them that are no frames (the hidden one, named as a Mac's copy
// names the data it keeps beside a frame, would come first and fail to read).
void writeNumberedFolder(const testing::TempDir& dir, const std::string& folder, int frames) {
    // The ASSERTs here end only this helper. A caller goes on after a failure, and its own checks
    // then fail on an incomplete folder.
    ASSERT_TRUE(testing::writeNumberedVideo(dir.file("numbered.avi"), frames, 240, 40));
    ASSERT_TRUE(testing::writeFramesAsPng(dir.file("numbered.avi"), folder, "img_"));
    // A directory with a picture's extension shows that the name alone does not make an entry a
    // frame.
    std::filesystem::create_directories(folder + "/subfolder.png");
    testing::writeTextFile(folder + "/notes.txt", "not a frame");
    testing::writeTextFile(folder + "/._img_0.png", "resource fork");
}

TEST(ImageFolderSource, ServesTheFramesInTheNaturalOrderOfTheirNames) {
    testing::TempDir dir;
    const std::string folder = dir.file("frames");
    writeNumberedFolder(dir, folder, 12);
    ImageFolderSource source;
    ASSERT_TRUE(source.open(folder, 50.0).ok());
    EXPECT_EQ(source.frameCount(), 12);
    EXPECT_EQ(source.frameSize(), cv::Size(240, 40));
    EXPECT_EQ(source.fps(), 50.0);
    EXPECT_EQ(source.name(), folder);
    cv::Mat frame;
    // Twelve frames are enough to tell the orders apart: sorted as plain text, img_10 and img_11
    // would follow img_1, and index 2 would serve frame 10. The jumps back and forth show that a
    // fetch does not depend on the one before.
    for (int i : {0, 2, 10, 11, 3}) {
        ASSERT_TRUE(source.fetchFrame(i, frame).ok()) << i;
        EXPECT_EQ(frame.type(), CV_8UC3);
        EXPECT_EQ(testing::readFrameNumber(frame), i);
    }
    const FetchResult past = source.fetchFrame(12, frame);
    EXPECT_EQ(past.status, FetchStatus::End);
    EXPECT_EQ(past.end, 12);
    // The Mat still held frame 3 from the loop, so a fetch past the end must clear it rather than
    // leave an old picture to be taken for a new one.
    EXPECT_TRUE(frame.empty());

    // A copy reads the same frames on its own.
    const std::shared_ptr<FrameSource> copy = source.openCopy();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->fetchFrame(7, frame).ok());
    EXPECT_EQ(testing::readFrameNumber(frame), 7);
}

TEST(ImageFolderSource, AFrameOfAnotherSizeOrUnreadableIsDamagedAndTheOthersRead) {
    testing::TempDir dir;
    const std::string folder = dir.file("frames");
    writeNumberedFolder(dir, folder, 6);
    // Both files are replaced before open() and keep their places in the numbering: index 3 must
    // still serve frame 3 and index 5 frame 5.
    ASSERT_TRUE(cv::imwrite(folder + "/img_2.png", cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(9))));
    testing::writeTextFile(folder + "/img_4.png", "not a picture");
    ImageFolderSource source;
    ASSERT_TRUE(source.open(folder).ok());
    cv::Mat frame;
    for (int i = 0; i < 6; ++i) {
        const FetchResult r = source.fetchFrame(i, frame);
        if (i == 2 || i == 4) {
            EXPECT_EQ(r.status, FetchStatus::Unreadable) << i;
            // The same Mat held the previous frame, so this also shows that a failed fetch leaves
            // no stale picture.
            EXPECT_TRUE(frame.empty()) << i;
        } else {
            ASSERT_TRUE(r.ok()) << i;
            EXPECT_EQ(testing::readFrameNumber(frame), i);
        }
    }
}

TEST(ImageFolderSource, SixteenBitFramesShareOneScaleToEightBits) {
    testing::TempDir dir;
    const std::string folder = dir.file("tiff");
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i) {
        cv::Mat grey(30, 40, CV_16UC1, cv::Scalar(1000));
        // The spot is 4000, 3000 and 2000 in turn, over a background of 1000.
        grey(cv::Rect(5, 5, 10, 10)).setTo(4000 - 1000 * i);  // the brightest spot fades
        ASSERT_TRUE(cv::imwrite(folder + "/f" + std::to_string(i) + ".tif", grey));
    }
    ImageFolderSource source;
    ASSERT_TRUE(source.open(folder).ok());
    EXPECT_DOUBLE_EQ(source.scale(), 255.0 / 4000.0);
    cv::Mat frame;
    // With the shared scale of 255 / 4000, the spots become 255, 191.25 and 127.5, rounded to 255,
    // 191 and 128, and the background becomes 63.75, rounded to 64. Scaling each frame by its own
    // maximum would make every spot 255 and hide the fading.
    const int spots[] = {255, 191, 128};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(source.fetchFrame(i, frame).ok());
        ASSERT_EQ(frame.type(), CV_8UC3);
        // at() takes row, then column: (7, 7) lies inside the 10 by 10 spot that starts at (5, 5),
        // and (20, 30) lies in the background.
        EXPECT_EQ(frame.at<cv::Vec3b>(7, 7), cv::Vec3b::all(static_cast<uchar>(spots[i]))) << i;
        EXPECT_EQ(frame.at<cv::Vec3b>(20, 30), cv::Vec3b::all(64)) << i;
    }
}

TEST(ImageFolderSource, FoldersWithoutFramesAreRefusedWithTheirReason) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.file("empty"));
    std::filesystem::create_directories(dir.file("notes"));
    testing::writeTextFile(dir.file("notes/readme.txt"), "no frames here");
    // Has a picture's extension but cannot be decoded. With no readable picture beside it the
    // folder has no frames, whereas in a folder of good frames such a file is one Unreadable
    // frame.
    testing::writeTextFile(dir.file("notes/broken.png"), "not a picture");
    const struct {
        std::string folder;
        VideoOpenStatus status;
    } cases[] = {
        {dir.file("empty"), VideoOpenStatus::NoFrames},
        {dir.file("notes"), VideoOpenStatus::NoFrames},
        {dir.file("missing"), VideoOpenStatus::Missing},
    };
    for (const auto& c : cases) {
        ImageFolderSource source;
        const VideoOpenResult r = source.open(c.folder);
        EXPECT_EQ(r.status, c.status) << c.folder;
        EXPECT_NE(r.message().find(c.folder), std::string::npos) << r.message();
        EXPECT_EQ(source.frameCount(), 0) << c.folder;
    }
    VideoOpenResult outcome;
    // openFrameSource() reports failure twice over: it returns null, and it puts the reason into
    // the outcome it was given.
    EXPECT_FALSE(openFrameSource(dir.file("empty"), 30.0, outcome));
    EXPECT_EQ(outcome.status, VideoOpenStatus::NoFrames);
}

}  // namespace
}  // namespace velkor
