/*
 * Checks that a video source returns exactly the frame asked for, and covers the grey conversion
 * and the path helpers that go with it. The parameterised tests run once per codec: the fixture
 * writes a 40-frame video whose frames carry their own number, opens it, and the tests read the
 * number back from the pixels to prove which frame arrived. The plain tests at the end need no
 * fixture and check refused files, channel weights and string splitting against fixed values.
 */
#include <algorithm>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_video.h"
#include "workset/file_names.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::TempDir;

struct VideoCase {
    const char* name;
    const char* fourcc;
};

class VideoSourceTest : public ::testing::TestWithParam<VideoCase> {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on an open
    // 40-frame source.
    void SetUp() override {
        path_ = dir_.file(GetParam().name);
        ASSERT_TRUE(testing::writeNumberedVideo(path_, 40, 320, 240, GetParam().fourcc));
        ASSERT_TRUE(source_.openVideo(path_).ok());
    }
    // Uses EXPECT because ASSERT needs a function that returns void; a failed fetch is recorded
    // and the test goes on.
    int numberOf(int i) {
        cv::Mat m;
        EXPECT_TRUE(source_.fetchFrame(i, m).ok()) << "frame " << i;
        return testing::readFrameNumber(m);
    }
    // Declared before source_, so it is destroyed after it and outlives the open video.
    TempDir dir_;
    std::string path_;
    VideoSource source_;
};

TEST_P(VideoSourceTest, ReportsCountAndSize) {
    EXPECT_EQ(source_.frameCount(), 40);
    EXPECT_EQ(source_.width(), 320);
    EXPECT_EQ(source_.height(), 240);
}

TEST_P(VideoSourceTest, FetchReturnsTheFrameAskedForInAnyOrder) {
    std::vector<int> order;
    for (int i = 0; i < 40; ++i) order.push_back(i);      // sequential
    for (int i = 39; i >= 0; i -= 3) order.push_back(i);  // backwards
    for (int i = 0; i < 5; ++i) order.push_back(17);      // repeated
    std::vector<int> shuffled(40);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    // The fixed seed keeps the order the same from run to run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    for (int i : order) ASSERT_EQ(numberOf(i), i);
}

TEST_P(VideoSourceTest, TwoThreadsFetchingAtOnceEachGetTheirFrames) {
    std::atomic<int> wrong{0};
    // Both threads share source_ and this counter, hence the atomic. Steps of 1 and 7 share no
    // factor with 40, so each walk visits every frame within its first 40 fetches, the second
    // going 39, 6, 13 and so on.
    auto walk = [&](int start, int step) {
        for (int k = 0, i = start; k < 60; ++k, i = (i + step) % 40) {
            cv::Mat m;
            if (!source_.fetchFrame(i, m).ok() || testing::readFrameNumber(m) != i) ++wrong;
        }
    };
    std::thread a(walk, 0, 1), b(walk, 39, 7);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The cost of fetching a frame on its own: 1 at a key frame, one more for each frame decoded on
// from it; an intra-only file costs 1 everywhere.
TEST_P(VideoSourceTest, FetchCostCountsTheFramesDecodedFromTheKeyFrame) {
    EXPECT_EQ(source_.fetchCost(0), 1);
    for (int i = 1; i < 40; ++i) {
        const int cost = source_.fetchCost(i);
        // With a key frame at 12, for example, frame 12 costs 1 and frame 13 costs 2.
        EXPECT_TRUE(cost == 1 || cost == source_.fetchCost(i - 1) + 1) << "frame " << i << " cost " << cost;
    }
    // The loop above would also accept a cost of 1 everywhere, so the two kinds of codec are told
    // apart here.
    if (std::string(GetParam().fourcc) == "MJPG") {
        for (int i = 0; i < 40; ++i) EXPECT_EQ(source_.fetchCost(i), 1) << "frame " << i;
    } else {
        EXPECT_GT(source_.fetchCost(39), 1);
    }
}

TEST_P(VideoSourceTest, FetchPastTheEndIsEmpty) {
    cv::Mat m;
    EXPECT_FALSE(source_.fetchFrame(40, m).ok());
    EXPECT_TRUE(m.empty());
    EXPECT_FALSE(source_.fetchFrame(-1, m).ok());
    // A refused index must leave the source usable, so the last valid frame is still fetched.
    EXPECT_EQ(numberOf(39), 39);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoSourceTest,
                         ::testing::Values(VideoCase{"v.avi", "MJPG"}, VideoCase{"v.mp4", "mp4v"}),
                         [](const auto& param_info) { return std::string(param_info.param.fourcc); });

TEST(VideoSourceOpen, RefusesFilesThatAreNotVideos) {
    TempDir dir;
    testing::writeTextFile(dir.file("notes.avi"), "this is not a video");
    testing::writeTextFile(dir.file("empty.mp4"), "");
    for (const char* name : {"notes.avi", "empty.mp4", "missing.avi"}) {
        VideoSource source;
        EXPECT_FALSE(source.openVideo(dir.file(name)).ok()) << name;
        EXPECT_EQ(source.frameCount(), 0) << name;
        cv::Mat m;
        EXPECT_FALSE(source.fetchFrame(0, m).ok()) << name;
    }
}

TEST(GreyConversion, WeightsBlueAsRedAndRedAsBlue) {
    // RGB2GRAY on a B, G, R frame: first channel weighted 0.299, third 0.114.
    cv::Mat frame(1, 2, CV_8UC3);
    frame.at<cv::Vec3b>(0, 0) = cv::Vec3b(200, 0, 0);
    frame.at<cv::Vec3b>(0, 1) = cv::Vec3b(0, 0, 200);
    cv::Mat grey;
    toGrey(frame, grey);
    ASSERT_EQ(grey.type(), CV_8UC1);
    // 0.299 * 200 = 59.8 rounds to 60, and below 0.114 * 200 = 22.8 rounds to 23.
    EXPECT_EQ(grey.at<uchar>(0, 0), 60);
    EXPECT_EQ(grey.at<uchar>(0, 1), 23);
}

TEST(Split, CutsAtEverySeparator) {
    using V = std::vector<std::string>;
    // Each character of delim separates on its own. An empty piece before a separator becomes
    // NO_DATA, while a trailing separator adds nothing and an empty string gives no pieces.
    struct Case {
        std::string str, delim;
        V expected;
    } cases[] = {
        {"D:\\data\\run1\\fish01.mp4", "\\", V{"D:", "data", "run1", "fish01.mp4"}},
        {"\\\\srv\\share\\a.avi", "\\", V{"NO_DATA", "NO_DATA", "srv", "share", "a.avi"}},
        {"dir\\", "\\", V{"dir"}},
        {"plain", "\\", V{"plain"}},
        {"", "\\", V{}},
        {"a/b\\c", "\\", V{"a/b", "c"}},
        {"fish01.mp4", ".", V{"fish01", "mp4"}},
        {"a.b\\c", "\\.", V{"a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.str, c.delim), c.expected) << c.str;
}

TEST(FileName, KeepsTheLastPathComponent) {
    EXPECT_EQ(fileNameWithoutPath("/home/lab/run1/fish01.mp4"), "fish01.mp4");
    EXPECT_EQ(fileNameWithoutPath("fish01.mp4"), "fish01.mp4");
    // A folder of frames is named by its own name, however many separators end its path.
    EXPECT_EQ(fileNameWithoutPath("/home/lab/run1/frames/"), "frames");
    EXPECT_EQ(fileNameWithoutPath("/home/lab/run1/frames//"), "frames");
}

}  // namespace
}  // namespace velkor
