/*
 * Checks the automatic threshold by what it leads to: the number of pixels then counted as fish.
 * Rendered videos give the true area of the fish, from tiny to large, and a recorded larva clip
 * gives a known band of sizes. Each case subtracts a background from a grey frame, asks for a
 * threshold inside the aquarium and counts again through the calibration's own path. The
 * plausibility rule and the grouping of regions have small tests with exact numbers.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <opencv2/imgproc.hpp>

#include "calibration/auto_threshold.h"
#include "calibration/size_calibration.h"
#include "setup/auto_background.h"
#include "setup/background_model.h"
#include "support/recorded_clip.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

// The size the calibration counts at a threshold: every pixel of the aquarium above it.
int countedAt(const cv::Mat& grey, const cv::Mat& background, const cv::Rect& aquarium, int threshold) {
    // The count is made again from the images rather than taken from AutoThreshold, so the tests
    // can hold its counted field to what the calibration gets.
    cv::Mat diff, binary;
    binaryPreview(grey, background, aquarium, threshold, diff, binary);
    return sizeStatistics(diff, binary).size_fish;
}

TEST(AutoThreshold, CountsTheFishWithinAThirdOfItsAreaFromTinyToLarge) {
    struct Case {
        int head_radius;
        double noise, vignetting;
    };
    // 640 x 480 with a 576 x 432 tank: radius 2 draws about 0.02 % of it, radius 44 about 4.5 %.
    const Case cases[] = {{2, 2.0, 0.0},  {2, 6.0, 0.3},  {3, 4.0, 0.3},  {6, 6.0, 0.3},
                          {12, 4.0, 0.0}, {20, 6.0, 0.3}, {32, 4.0, 0.3}, {44, 6.0, 0.3}};
    testing::TempDir dir;
    for (const Case& c : cases) {
        FishVideoOptions o;
        o.width = 640;
        o.height = 480;
        o.frames = 2;
        o.head_radius = c.head_radius;
        o.noise_sigma = c.noise;
        o.vignetting = c.vignetting;
        o.dark_surround = true;
        // The two cases of radius 2 share a file name; the VideoSource of the first is gone by the
        // time the second writes there.
        const std::string path = dir.file("fish" + std::to_string(c.head_radius) + ".avi");
        FishVideo truth;
        ASSERT_TRUE(writeFishVideo(path, o, &truth));
        // The background is the same scene, with its vignetting, but without noise or fish in
        // frame 1. What differs from the video frame is then the fish, the noise and any change
        // made by storing the video.
        FishVideoOptions empty = o;
        empty.noise_sigma = 0;
        empty.frames_without_fish = {1};
        cv::Mat background, frame, grey;
        toGrey(renderFishFrame(empty, 1), background);
        VideoSource video;
        ASSERT_TRUE(video.openVideo(path).ok());
        ASSERT_TRUE(video.fetchFrame(1, frame).ok());
        toGrey(frame, grey);

        const AutoThreshold a = autoThreshold(grey, background, truth.tank);
        const int area = truth.truth[1].area;
        const int counted = countedAt(grey, background, truth.tank, a.threshold);
        const double share = 100.0 * area / truth.tank.area();
        EXPECT_TRUE(a.fish_found) << "radius " << c.head_radius;
        EXPECT_EQ(a.counted, counted);
        // A little over a third either way: a fish of 50 pixels may be counted as 33 to 67.
        EXPECT_NEAR(counted, area, 0.35 * area)
            << "radius " << c.head_radius << ", " << share << " % of the tank";
        EXPECT_FALSE(sizeLooksImplausible(counted, truth.tank.area(), a.largest_region));
        EXPECT_GE(a.threshold, 0);
        // A pixel counts when it is above the threshold, so 254 is the highest value at which an
        // 8-bit pixel can still count.
        EXPECT_LE(a.threshold, 254);
        // Holds the two ends of the table to the shares they are meant to cover, so a change in
        // how the fish is drawn cannot quietly narrow the test.
        if (c.head_radius == 2) {
            EXPECT_LE(share, 0.03);
        }
        if (c.head_radius == 44) {
            EXPECT_GE(share, 4.0);
        }
    }
}

TEST(AutoThreshold, AFrameWithoutAFishFindsNothingAboveTheNoise) {
    FishVideoOptions o;
    o.noise_sigma = 5.0;
    o.frames_without_fish = {0};
    // Both images show frame 0 without a fish and differ in the noise setting alone, so whatever
    // is counted is noise.
    FishVideoOptions clean = o;
    clean.noise_sigma = 0;
    cv::Mat grey, background;
    toGrey(renderFishFrame(o, 0), grey);
    toGrey(renderFishFrame(clean, 0), background);
    const AutoThreshold a = autoThreshold(grey, background, planFishVideo(o).tank);
    EXPECT_FALSE(a.fish_found);
    EXPECT_LE(a.counted, 2);
    // Even with no fish to separate, the threshold must stay above the measured noise, or the
    // specks would be counted.
    EXPECT_GT(a.threshold, a.noise_level);
}

TEST(AutoThreshold, RefusesMismatchedInput) {
    const cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(100));
    // The background is one column wider than the frame. Refusal shows as threshold 254 with no
    // fish found, not as an exception.
    const AutoThreshold other =
        autoThreshold(grey, cv::Mat(20, 31, CV_8UC1, cv::Scalar(0)), cv::Rect(0, 0, 30, 20));
    EXPECT_EQ(other.threshold, 254);
    EXPECT_FALSE(other.fish_found);
    // The images match here, so the aquarium is the sole cause: it starts at x 40 in an image 30
    // pixels wide.
    const AutoThreshold outside = autoThreshold(grey, grey, cv::Rect(40, 40, 5, 5));
    EXPECT_EQ(outside.threshold, 254);
}

TEST(SizeLooksImplausible, FivePercentOfTheAquariumOrMostlyScatter) {
    struct Case {
        int counted, aquarium, largest;
        bool implausible;
    };
    // Both limits are tested at their edge. Of 100000 pixels, 5000 is exactly 5 % and passes, 5001
    // does not. A count may be three times the largest region, 1500 against 500, but not 1501. The
    // last row breaks both limits.
    const Case cases[] = {{500, 100000, 480, false},   {5000, 100000, 4800, false},
                          {5001, 100000, 5001, true},  {1500, 100000, 500, false},
                          {1501, 100000, 500, true},   {0, 100000, 0, false},
                          {163888, 900000, 2000, true}};
    for (const Case& c : cases)
        EXPECT_EQ(sizeLooksImplausible(c.counted, c.aquarium, c.largest), c.implausible) << c.counted;
}

TEST(CountedSize, GroupsAFishThatFallsApartButNotScatteredSpecks) {
    cv::Mat diff = cv::Mat::zeros(40, 60, CV_8UC1);
    // The eye covers columns 10 to 13 and the body starts at 16, so columns 14 and 15 are the gap
    // that the grouping has to bridge.
    cv::rectangle(diff, cv::Rect(10, 10, 4, 4), cv::Scalar(90), cv::FILLED);  // an eye
    cv::rectangle(diff, cv::Rect(16, 10, 8, 3), cv::Scalar(90), cv::FILLED);  // the body, 2 pixels away
    for (int x = 30; x < 60; x += 4) diff.at<uchar>(30, x) = 90;              // single specks
    const CountedSize c = countedSize(diff, cv::Rect(0, 0, 60, 40), 50);
    // All pixels above 50 count, the 8 specks included, but the largest region holds just the eye
    // and body: 40 of 48.
    EXPECT_EQ(c.counted, 16 + 24 + 8);
    EXPECT_EQ(c.largest_region, 16 + 24);
}

// The recorded larva (README of the shared data): about 400 to 550 pixels of dark body and
// eyes. The count must land within a third of that band on frames across the clip.
TEST(AutoThreshold, LarvaClipCountsTheLarva) {
    const std::string clip = testing::recordedClip("larva-dish.mp4");
    if (clip.empty())
        GTEST_SKIP() << "larva-dish.mp4 is not in the shared data folder beside the source tree";
    const cv::Rect aquarium(53, 25, 971, 986);
    VideoSource video;
    ASSERT_TRUE(video.openVideo(clip).ok());
    std::vector<cv::Mat> greys(static_cast<size_t>(video.frameCount()));
    cv::Mat frame;
    for (int f = 0; f < video.frameCount(); ++f) {
        ASSERT_TRUE(video.fetchFrame(f, frame).ok());
        toGrey(frame, greys[static_cast<size_t>(f)]);
    }
    cv::Mat three(greys[0].size(), CV_8UC1);
    // Builds the background pixel by pixel from frames 0, 49 and 97, so the clip needs at least 98
    // frames. The flat index relies on the images being continuous in memory, without padding
    // between rows.
    for (size_t i = 0; i < three.total(); ++i)
        three.data[i] = backgroundPixel(greys[0].data[i], greys[49].data[i], greys[97].data[i]);
    std::atomic<bool> never{false};
    // The second background is built from a separately opened video, so it does not disturb the
    // one read above. The flag stays false throughout.
    const AutoBackgroundResult built =
        autoBackground(*testing::openedVideo(clip), AutoBackgroundOptions{}, never, nullptr);
    ASSERT_EQ(built.status, AutoBackgroundStatus::Built);

    // The cast gives both pointers the type const cv::Mat*, which the braced list needs to have
    // one element type. Both backgrounds must pass the same limits.
    for (const cv::Mat* background : {static_cast<const cv::Mat*>(&three), &built.background}) {
        for (int f = 0; f < video.frameCount(); f += 8) {
            const cv::Mat& grey = greys[static_cast<size_t>(f)];
            const AutoThreshold a = autoThreshold(grey, *background, aquarium);
            const int counted = countedAt(grey, *background, aquarium, a.threshold);
            // With the band of 400 to 550 pixels, the limits come to 260 and 742.5.
            EXPECT_GE(counted, 0.65 * 400) << "frame " << f << " threshold " << a.threshold;
            EXPECT_LE(counted, 1.35 * 550) << "frame " << f << " threshold " << a.threshold;
            EXPECT_FALSE(sizeLooksImplausible(counted, aquarium.area(), a.largest_region)) << "frame " << f;
        }
    }
    // The clip's default Otsu threshold counts noise over much of the dish.
    cv::Mat diff, binary;
    // Run for the difference image alone; the binary image at threshold 0 plays no part in what
    // follows.
    binaryPreview(greys[0], three, aquarium, 0, diff, binary);
    const int otsu = otsuThresholdInRect(diff, aquarium);
    const CountedSize at_otsu = countedSize(diff, aquarium, otsu);
    // Shows that the plausibility rule does fire on a real clip, where the loop above only shows
    // it staying quiet.
    EXPECT_TRUE(sizeLooksImplausible(at_otsu.counted, aquarium.area(), at_otsu.largest_region));
}

}  // namespace
}  // namespace velkor
