#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "calibration/auto_threshold.h"
#include "setup/auto_background.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

TEST(BackgroundSampleFrames, SpreadOverTheRange) {
    EXPECT_EQ(backgroundSampleFrames(0, 9, 4), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(backgroundSampleFrames(5, 7, 30), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(backgroundSampleFrames(0, 99, 2), (std::vector<int>{0, 99}));
    EXPECT_TRUE(backgroundSampleFrames(8, 7, 3).empty());
}

TEST(CombineBackgroundFrames, RulesPerPixel) {
    // One pixel over ten frames: dark in eight (a resting fish), the floor at 200 in two. The
    // other pixels show only noise, which sets how far a bright tenth may lie above the median.
    std::vector<cv::Mat> greys;
    const int values[] = {40, 41, 39, 40, 42, 40, 38, 40, 200, 198};
    for (int v : values) {
        cv::Mat g(1, 9, CV_8UC1, cv::Scalar(100 + v % 3));
        g.at<uchar>(0, 0) = static_cast<uchar>(v);
        greys.push_back(g);
    }
    EXPECT_EQ(combineBackgroundFrames(greys, BackgroundRule::Brightest).at<uchar>(0, 0), 200);
    int resting = -1;
    const cv::Mat b = combineBackgroundFrames(greys, BackgroundRule::MedianUnlessResting, &resting);
    EXPECT_EQ(b.at<uchar>(0, 0), 200);  // the brightest tenth: one of ten frames
    EXPECT_EQ(b.at<uchar>(0, 1), 101);  // the median of the noise
    EXPECT_EQ(resting, 1);
}

TEST(AutoBackground, ForgetsAFishThatRestsForMostOfTheClip) {
    testing::TempDir dir;
    FishVideoOptions o;
    o.width = 320;
    o.height = 240;
    o.frames = 60;
    o.rest_fraction = 0.8;
    o.noise_sigma = 4.0;
    o.vignetting = 0.3;
    const std::string path = dir.file("resting.avi");
    FishVideo truth;
    ASSERT_TRUE(writeFishVideo(path, o, &truth));
    const cv::Mat tank = emptyTankGrey(o);

    std::atomic<bool> never{false};
    std::vector<int> reports;
    for (BackgroundRule rule : {BackgroundRule::MedianUnlessResting, BackgroundRule::Brightest}) {
        AutoBackgroundOptions options;
        options.rule = rule;
        reports.clear();
        const AutoBackgroundResult r =
            autoBackground(*testing::openedVideo(path), options, never, [&](int p) { reports.push_back(p); });
        ASSERT_EQ(r.status, AutoBackgroundStatus::Built);
        EXPECT_EQ(r.frames_used, 30);
        EXPECT_EQ(r.first, 0);
        EXPECT_EQ(r.last, 59);
        EXPECT_EQ(r.background.size(), cv::Size(320, 240));
        EXPECT_EQ(r.background.type(), CV_8UC1);
        EXPECT_EQ(reports.back(), 100);
        EXPECT_FALSE(describeAutoBackground(r).empty());

        // Where the fish rested, the background is the floor: nothing there stands out as a fish
        // against the threshold chosen on a frame where the fish has swum away.
        cv::Mat frame, grey, diff;
        VideoSource video;
        ASSERT_TRUE(video.openVideo(path).ok());
        ASSERT_TRUE(video.fetchFrame(59, frame).ok());
        toGrey(frame, grey);
        const AutoThreshold a = autoThreshold(grey, r.background, truth.tank);
        ASSERT_TRUE(a.fish_found);
        EXPECT_NEAR(a.counted, truth.truth[59].area, 0.35 * truth.truth[59].area);
        const cv::Point rest(static_cast<int>(truth.truth[0].head.x),
                             static_cast<int>(truth.truth[0].head.y));
        const cv::Rect spot = cv::Rect(rest.x - 25, rest.y - 25, 50, 50) & cv::Rect(0, 0, 320, 240);
        cv::absdiff(grey(spot), r.background(spot), diff);
        EXPECT_EQ(countedSize(diff, cv::Rect(0, 0, spot.width, spot.height), a.threshold).counted, 0);
        cv::Mat residue;
        cv::absdiff(r.background(spot), tank(spot), residue);
        double worst = 0;
        cv::minMaxLoc(residue, nullptr, &worst);
        EXPECT_LT(worst, a.threshold / 2.0);
    }
}

TEST(AutoBackground, FailuresCarryTheirReason) {
    testing::TempDir dir;
    std::atomic<bool> never{false};
    FishVideoOptions o;
    o.frames = 6;
    ASSERT_TRUE(writeFishVideo(dir.file("short.avi"), o));
    // The build reads a copy of its own, which cannot be opened once the file is no video.
    ASSERT_TRUE(writeFishVideo(dir.file("replaced.avi"), o));
    const auto replaced = testing::openedVideo(dir.file("replaced.avi"));
    ASSERT_TRUE(replaced);
    testing::writeTextFile(dir.file("replaced.avi"), "not a video");
    EXPECT_EQ(autoBackground(*replaced, {}, never, nullptr).status, AutoBackgroundStatus::CannotOpen);

    AutoBackgroundOptions beyond;
    beyond.first = 9;
    EXPECT_EQ(autoBackground(*testing::openedVideo(dir.file("short.avi")), beyond, never, nullptr).status,
              AutoBackgroundStatus::EmptyRange);
    AutoBackgroundOptions one;
    one.first = 5;
    EXPECT_EQ(autoBackground(*testing::openedVideo(dir.file("short.avi")), one, never, nullptr).status,
              AutoBackgroundStatus::TooFewFrames);

    std::atomic<bool> cancel{true};
    const AutoBackgroundResult c =
        autoBackground(*testing::openedVideo(dir.file("short.avi")), {}, cancel, nullptr);
    EXPECT_EQ(c.status, AutoBackgroundStatus::Cancelled);
    EXPECT_TRUE(c.background.empty());

    AutoBackgroundOptions range;
    range.first = 1;
    range.last = 4;
    const AutoBackgroundResult r =
        autoBackground(*testing::openedVideo(dir.file("short.avi")), range, never, nullptr);
    EXPECT_EQ(r.status, AutoBackgroundStatus::Built);
    EXPECT_EQ(r.frames_used, 4);
    EXPECT_EQ(r.last, 4);
}

}  // namespace
}  // namespace velkor
