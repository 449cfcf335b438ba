/*
 * Checks that frames without a fish are flagged as lost while frames with one are not. Two table
 * tests pin down the rule for a single region: how its evidence is counted from the difference
 * image, and how much of it makes the region a possible fish. The last test applies tracking to
 * generated videos in which the fish disappears for two stretches, calibrating each from its own
 * frames and comparing the flagged frames with the known truth.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "calibration/auto_threshold.h"
#include "calibration/size_calibration.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "tracking/fish_presence.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

// For a size of 300 the limit is 30 pixels above the threshold: 30 passes and 29 fails, while the
// region's total size does not help, as 5000 pixels with none above still fail. At size 10 a tenth
// would be 1, yet 1 fails and 2 passes, so very small fish need more than the plain tenth. Two are
// also enough when the size is 0.
TEST(RegionCanBeFish, NeedsATenthOfTheFishAboveTheThreshold) {
    struct Case {
        int pixels, above, size_fish;
        bool fish;
    };
    const Case cases[] = {
        {300, 300, 300, true}, {300, 30, 300, true}, {300, 29, 300, false}, {5000, 0, 300, false},
        {0, 0, 300, false},    {3, 2, 10, true},     {3, 1, 10, false},     {40, 2, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(regionCanBeFish({c.pixels, c.above, c.size_fish}), c.fish)
            << c.pixels << " " << c.above << " " << c.size_fish;
}

// Label 1 covers the values 10, 40 and 41; with a threshold of 40 only 41 counts, and the larger
// values under label 2 are ignored. The mask form selects 41, 200 and 41, all of them above.
TEST(RegionEvidence, CountsOnlyTheRegionAndOnlyStrictlyAbove) {
    cv::Mat diff = (cv::Mat_<uchar>(2, 3) << 10, 40, 41, 200, 41, 0);
    const short labels[] = {1, 1, 1, 2, 2, 0};
    const RegionEvidence e = regionEvidence(labels, 1, diff, 50, 40);
    EXPECT_EQ(e.pixels, 3);
    EXPECT_EQ(e.above_threshold, 1);
    EXPECT_EQ(e.size_fish, 50);
    cv::Mat mask = (cv::Mat_<uchar>(2, 3) << 0, 0, 255, 255, 255, 0);
    const RegionEvidence m = regionEvidence(mask, diff, 50, 40);
    EXPECT_EQ(m.pixels, 3);
    EXPECT_EQ(m.above_threshold, 3);
}

// The flagged counts are subsets of hidden and visible, so the test can add up several videos
// before taking shares.
struct Flags {
    int hidden = 0, hidden_flagged = 0, visible = 0, visible_flagged = 0;
};

// Tracks a generated video as a user would set it up: the empty tank as background, the
// threshold chosen on the first frame with the fish, the fish size counted at it.
Flags trackAndCount(const FishVideoOptions& o) {
    testing::TempDir dir;
    const std::string path = dir.file("fish.avi");
    FishVideo truth;
    EXPECT_TRUE(writeFishVideo(path, o, &truth));
    auto cap = std::make_shared<VideoSource>();
    EXPECT_TRUE(cap->openVideo(path).ok());
    TrackingSession s;
    s.resetForVideo(cap, path);
    s.background.bcgdImg = emptyTankGrey(o);
    s.background.background_set = true;
    s.arena().aquarium.aquabox = truth.tank;
    // Calibration needs a frame that shows the fish. The loop has no end check, so the options
    // must leave at least one such frame.
    int first = 0;
    while (!truth.truth[static_cast<size_t>(first)].present) ++first;
    cv::Mat frame, grey, diff, binary;
    EXPECT_TRUE(cap->fetchFrame(first, frame).ok());
    toGrey(frame, grey);
    // The order matters: the threshold is needed for the binary image, and the fish size is then
    // measured on that image.
    s.arena().calibration.bin_threshold =
        autoThreshold(grey, s.background.bcgdImg, s.arena().aquarium.aquabox).threshold;
    binaryPreview(grey, s.background.bcgdImg, s.arena().aquarium.aquabox, s.arena().calibration.bin_threshold,
                  diff, binary);
    s.arena().calibration.size_fish = sizeStatistics(diff, binary).size_fish;
    std::atomic<bool> never{false};
    trackInto(s.arenas, makeTrackingJob(s.video, s.background, s.arenas, false), never, nullptr);

    const std::set<int> flagged(s.arena().results.suspecious_frame.begin(),
                                s.arena().results.suspecious_frame.end());
    Flags r;
    for (int f = 0; f < o.frames; ++f) {
        const bool lost = flagged.count(f) > 0;
        if (truth.truth[static_cast<size_t>(f)].present) {
            ++r.visible;
            r.visible_flagged += lost;
        } else {
            ++r.hidden;
            r.hidden_flagged += lost;
        }
    }
    return r;
}

TEST(FishPresence, HiddenStretchesAreFlaggedAndVisibleFramesAreNot) {
    std::vector<FishVideoOptions> videos;
    // Noise rises from 2 to 6 over the five videos. Vignetting is added to the second and fourth,
    // a round dish in a square 320 x 320 frame to the last two, and flicker to the last.
    for (int k = 0; k < 5; ++k) {
        FishVideoOptions o;
        o.width = 320;
        o.height = 240;
        o.frames = 70;
        o.noise_sigma = 2.0 + k;
        o.seed = 11u + static_cast<unsigned>(k);
        o.frames_without_fish = frameSpan(15, 38);
        for (int f : frameSpan(52, 59)) o.frames_without_fish.push_back(f);
        if (k == 1 || k == 3) o.vignetting = 0.3;
        if (k >= 3) {
            o.round_dish = true;
            o.head_radius = 3;
            o.height = 320;
        }
        if (k == 4) o.light_flicker = 3.0;
        videos.push_back(o);
    }
    Flags all;
    for (const FishVideoOptions& o : videos) {
        const Flags r = trackAndCount(o);
        all.hidden += r.hidden;
        all.hidden_flagged += r.hidden_flagged;
        all.visible += r.visible;
        all.visible_flagged += r.visible_flagged;
    }
    // The shares are taken over all videos together, so a weak video can be offset by the others.
    // The five videos have 350 frames in total, so the second limit allows at most three visible
    // frames to be flagged.
    EXPECT_GE(all.hidden_flagged, 0.95 * all.hidden) << all.hidden_flagged << " of " << all.hidden;
    EXPECT_LT(all.visible_flagged, 0.01 * all.visible) << all.visible_flagged << " of " << all.visible;
}

}  // namespace
}  // namespace velkor
