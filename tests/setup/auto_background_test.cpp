#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "calibration/auto_threshold.h"
#include "setup/auto_background.h"
#include "support/memory_frames.h"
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

// Samples keep to frames that decode alone when there are enough of them; otherwise the range is
// decoded through once, which costs less than decoding on from a far key frame for every sample.
// Samples keep to frames that decode alone when there are enough of them; otherwise the range is
// decoded through once, which costs less than decoding on from a far key frame for every sample.
TEST(BackgroundSamples, MoveToFramesThatDecodeAloneOrReadTheRangeOnce) {
    const auto keyEvery = [](int gop) {
        return std::function<int(int)>([gop](int f) { return f % gop + 1; });
    };
    const std::function<int(int)> bunched = [](int f) { return f <= 3 || f == 50 ? 1 : 9; };
    // Four key frames in 1000: eight samples from each, over the 25 frames decoded on from it.
    std::vector<int> groups;
    for (int key : {0, 250, 500, 750})
        for (int k = 0; k < 8; ++k) groups.push_back(key + static_cast<int>(std::lround(k * 24 / 7.0)));
    struct Case {
        const char* name;
        int first, last, count;
        std::function<int(int)> cost;
        std::vector<int> frames;
        bool one_pass;
    };
    const Case cases[] = {
        {"every frame a key frame", 0, 9, 4, keyEvery(1), {0, 3, 6, 9}, false},
        {"nearest key frame, the earlier on a tie", 0, 120, 5, keyEvery(12), {0, 24, 60, 84, 120}, false},
        {"two samples share a key frame", 0, 50, 4, bunched, {0, 3, 50}, false},
        {"groups decoded on from a few key frames", 0, 999, 30, keyEvery(250), groups, false},
        {"too few key frames", 0, 499, 30, keyEvery(250), backgroundSampleFrames(0, 499, 30), true},
        {"a range inside one group of frames", 13, 20, 3, keyEvery(250), {13, 17, 20}, true},
    };
    for (const Case& c : cases) {
        const BackgroundSamples plan = planBackgroundSamples(c.first, c.last, c.count, c.cost);
        EXPECT_EQ(plan.frames, c.frames) << c.name;
        EXPECT_EQ(plan.one_pass, c.one_pass) << c.name;
    }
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

// A fish that swims all the time, and one that rests for a while, leave no place the background
// would hold: no warning of a fish that never leaves.
TEST(AutoBackground, ASwimmingFishLeavesNoHeldPlace) {
    testing::TempDir dir;
    const std::atomic<bool> never{false};
    for (double rest : {0.0, 0.5}) {
        SCOPED_TRACE("resting " + std::to_string(rest));
        // Samples ten frames apart, where the fish has moved on by more than its width.
        FishVideoOptions o;
        o.width = 640;
        o.height = 480;
        o.frames = 300;
        o.rest_fraction = rest;
        const std::string path = dir.file("swim.avi");
        ASSERT_TRUE(writeFishVideo(path, o));
        const AutoBackgroundResult r = autoBackground(*testing::openedVideo(path), {}, never, nullptr);
        ASSERT_EQ(r.status, AutoBackgroundStatus::Built);
        EXPECT_TRUE(r.held.empty()) << describeAutoBackground(r);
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
    // A single frame is no background: the whole video is sampled instead, and it says so.
    AutoBackgroundOptions one;
    one.first = 5;
    const AutoBackgroundResult widened =
        autoBackground(*testing::openedVideo(dir.file("short.avi")), one, never, nullptr);
    EXPECT_EQ(widened.status, AutoBackgroundStatus::Built);
    EXPECT_EQ(widened.widened_from, (std::pair{5, 5}));
    EXPECT_EQ(widened.first, 0);
    EXPECT_EQ(widened.last, 5);
    EXPECT_NE(describeAutoBackground(widened).find("the whole video, as frames 5-5 are too few"),
              std::string::npos)
        << describeAutoBackground(widened);
    FishVideoOptions single = o;
    single.frames = 1;
    ASSERT_TRUE(writeFishVideo(dir.file("single.avi"), single));
    EXPECT_EQ(autoBackground(*testing::openedVideo(dir.file("single.avi")), {}, never, nullptr).status,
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

// Where frames decode alone only the samples are read, where key frames are few short runs from
// them, and where they are fewer still the range is read once. Either way a cancel stops the reading before
// the next frame.
TEST(AutoBackground, ReadsWhereFramesAreCheapAndStopsAtACancel) {
    FishVideoOptions o;
    o.frames = 240;
    std::vector<cv::Mat> frames;
    for (int f = 0; f < o.frames; ++f) frames.push_back(renderFishFrame(o, f));
    struct Case {
        int gop;
        bool one_pass;
        int fetches;  // to build the background
        int samples;
    };
    for (const Case& c : {Case{12, false, 20, 20}, Case{80, false, 30, 30}, Case{250, true, 240, 30}}) {
        auto source = std::make_shared<testing::MemoryFrames>(frames);
        source->setKeyFrameInterval(c.gop);
        const std::atomic<bool> never{false};
        const AutoBackgroundResult built = autoBackground(*source, {}, never, nullptr);
        ASSERT_EQ(built.status, AutoBackgroundStatus::Built) << c.gop;
        EXPECT_EQ(built.one_pass, c.one_pass) << c.gop;
        EXPECT_EQ(source->fetches(), c.fetches) << c.gop;
        EXPECT_EQ(built.frames_used, c.samples) << c.gop;

        std::atomic<bool> cancel{false};
        auto cancelled = std::make_shared<testing::MemoryFrames>(frames);
        cancelled->setKeyFrameInterval(c.gop);
        cancelled->onFetch([&cancel](int fetches) {
            if (fetches == 5) cancel = true;
        });
        EXPECT_EQ(autoBackground(*cancelled, {}, cancel, nullptr).status, AutoBackgroundStatus::Cancelled);
        EXPECT_EQ(cancelled->fetches(), 5) << c.gop;
    }
}

}  // namespace
}  // namespace velkor
