/*
 * Checks that tracking carries on through damaged and cut-off video files. A generated fish video
 * is tracked once intact for reference positions, then copies of it are broken in several ways and
 * tracked again. trackFile runs one session and keeps every reported frame both as a list and
 * merged into results, so a frame can be compared with its predecessor and with the same frame of
 * the intact file. The remaining tests cover the text that describes the damage and the frame
 * reader, using a video whose frames show their own number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "support/damaged_video.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "tracking/frame_reader.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::TempDir;

// The default status is what a caller sees when the file did not open, so status has to be checked
// before the rest. frames keeps the order of the callbacks, while heads and tails in results are
// looked up by frame number.
struct RunResult {
    TrackingStatus status = TrackingStatus::NoVideo;
    TrackingOutcome outcome;
    TrackResults results;
    std::vector<TrackedFrame> frames;
};

// Tracks path from start with the empty tank of o as background.
RunResult trackFile(const std::string& path, const FishVideoOptions& o, int start = 0) {
    RunResult r;
    auto cap = std::make_shared<VideoSource>();
    if (!cap->openVideo(path).ok()) return r;
    TrackingSession s;
    s.resetForVideo(cap, path);
    // The background is drawn from o rather than taken from the file, so damage to the file cannot
    // change it, but o must be the options the video was written with.
    s.background.bcgdImg = emptyTankGrey(o);
    s.background.background_set = true;
    s.arena().calibration.size_fish = 120;
    s.video.iframe_now = start;
    const TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    std::atomic<bool> never{false};
    TrackingObserver observer;
    // The callback writes into r by reference. Merging one frame at a time keeps results in step
    // with frames.
    observer.tracked = [&r](const TrackedFrame& f) {
        r.frames.push_back(f);
        mergeTrackedFrames(r.results, {f});
    };
    r.status = tracking(job, never, observer, &r.outcome);
    return r;
}

// damaged is in ascending order because it is compared directly with suspecious_frame. A run
// tracks expected_end - start frames, for example 24 - 12 = 12 when it starts at frame 12.
struct DamageCase {
    const char* name;
    std::vector<int> damaged;
    int cut_before;  // 0: whole file
    int start;
    int expected_end;
};

TEST(DamagedRun, UnreadableFramesAreLostAndTheRunGoesOnToTheRealEnd) {
    FishVideoOptions o;
    o.frames = 24;
    TempDir dir;
    const std::string clean = dir.file("clean.avi");
    ASSERT_TRUE(writeFishVideo(clean, o));
    const RunResult reference = trackFile(clean, o);
    ASSERT_EQ(reference.status, TrackingStatus::EndOfVideo);
    ASSERT_EQ(reference.outcome.unreadable, 0);
    ASSERT_EQ(reference.outcome.end_frame, 24);
    ASSERT_FALSE(reference.outcome.truncated);
    ASSERT_TRUE(reference.results.suspecious_frame.empty());

    const DamageCase cases[] = {
        {"one frame in the middle", {10}, 0, 0, 24},
        {"second frame", {1}, 0, 0, 24},
        {"last frame", {23}, 0, 0, 24},
        {"a run of frames", {5, 6, 7, 8}, 0, 0, 24},
        {"the start frame of a later run", {12}, 0, 12, 24},
        {"cut off", {}, 17, 0, 17},
        {"damaged and cut off", {3, 15}, 17, 0, 17},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each begins by overwriting it with the intact video;
        // otherwise the damage of earlier cases would add up.
        const std::string path = dir.file("damaged.avi");
        std::filesystem::copy_file(clean, path, std::filesystem::copy_options::overwrite_existing);
        if (c.cut_before > 0) {
            ASSERT_TRUE(testing::cutAviBeforeFrame(path, c.cut_before));
        }
        ASSERT_TRUE(testing::damageAviFrames(path, c.damaged));

        const RunResult r = trackFile(path, o, c.start);
        EXPECT_EQ(r.status, TrackingStatus::EndOfVideo);
        EXPECT_EQ(r.outcome.unreadable, static_cast<int>(c.damaged.size()));
        EXPECT_EQ(r.outcome.end_frame, c.expected_end);
        EXPECT_EQ(r.outcome.truncated, c.cut_before > 0);
        // Unreadable frames are reported too and count here: with 3 and 15 damaged and the cut
        // before 17, 17 frames are expected, 2 of them unreadable.
        ASSERT_EQ(static_cast<int>(r.frames.size()), c.expected_end - c.start);
        EXPECT_EQ(r.results.suspecious_frame, c.damaged);
        for (const TrackedFrame& t : r.frames) {
            const bool damaged = std::count(c.damaged.begin(), c.damaged.end(), t.frame) > 0;
            EXPECT_EQ(t.unreadable, damaged) << "frame " << t.frame;
            EXPECT_EQ(t.lost, damaged) << "frame " << t.frame;
            // An unreadable frame repeats the head and tail of the frame before it, so over the
            // damaged run 5 to 8 the position of frame 4 is carried along. The first frame of a
            // run is left out because the run has no earlier result to look up.
            if (damaged && t.frame > c.start) {
                EXPECT_EQ(t.head, r.results.heads.at(t.frame - 1)) << "frame " << t.frame;
                EXPECT_EQ(t.tail, r.results.tails.at(t.frame - 1)) << "frame " << t.frame;
            } else if (damaged && t.frame == 0) {
                EXPECT_EQ(t.head, cv::Point(80, 60));
            } else if (!damaged && c.start == 0) {
                // Frames that read are tracked exactly as in the undamaged file.
                EXPECT_EQ(t.head, reference.results.heads.at(t.frame)) << "frame " << t.frame;
                EXPECT_EQ(t.tail, reference.results.tails.at(t.frame)) << "frame " << t.frame;
            }
        }
    }
}

TEST(DamagedRun, TheEndLineCountsUnreadableFramesAndNamesTheCut) {
    const struct {
        int unreadable;
        bool truncated;
        int end;
        const char* text;
    } cases[] = {
        {0, false, 30, ""},
        {1, false, 30, "1 frame could not be read"},
        {3, false, 30, "3 frames could not be read"},
        {0, true, 20, "the file is cut off after 20 of its 30 frames"},
        {2, true, 20, "2 frames could not be read; the file is cut off after 20 of its 30 frames"},
    };
    for (const auto& c : cases) {
        TrackingOutcome outcome;
        outcome.unreadable = c.unreadable;
        outcome.truncated = c.truncated;
        outcome.end_frame = c.end;
        EXPECT_EQ(trackingDamageText(outcome, 30), c.text);
    }
}

TEST(FrameReader, HandsOverDamagedFramesAsUnreadableAndReadsOn) {
    TempDir dir;
    const std::string path = dir.file("numbered.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 20, 240, 40));
    ASSERT_TRUE(testing::damageAviFrames(path, {4, 5, 11}));
    FrameReader reader(testing::openedVideo(path), 2, cv::Rect(0, 0, 240, 40));
    cv::Mat grey;
    std::vector<int> unreadable;
    // f begins at the reader's start frame and also advances past unreadable frames, since
    // continue still runs the loop's increment. Frames 4 and 5 must therefore both show 3, and
    // frame 11 must show 10.
    int f = 2, last_read = -1;
    for (FrameRead r; (r = reader.read(grey, cv::Rect(0, 0, 240, 40))) != FrameRead::End; ++f) {
        cv::Mat bgr;
        cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
        const int shown = testing::readFrameNumber(bgr);
        if (r == FrameRead::Unreadable) {
            // Nothing of a frame that does not decode reaches grey: it still holds the last one.
            EXPECT_EQ(shown, last_read) << f;
            unreadable.push_back(f);
            continue;
        }
        EXPECT_EQ(shown, f);
        last_read = f;
    }
    EXPECT_EQ(f, 20);
    EXPECT_EQ(unreadable, (std::vector<int>{4, 5, 11}));
    EXPECT_EQ(reader.endFrame(), 20);
    EXPECT_FALSE(reader.truncated());
}

}  // namespace
}  // namespace velkor
