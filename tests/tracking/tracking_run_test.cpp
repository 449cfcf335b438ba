/*
 * Runs the tracker over small generated fish videos and compares its heads, tails, lost-frame
 * list, progress reports and status with the poses the generator recorded. Each tracking test
 * fills the video options and builds a TrackedVideo, whose session supplies the job. trackInto
 * writes its results into the arenas it is given, while tracking hands frames to an observer and
 * leaves merging to the caller. A job is a snapshot, so session changes meant for a run must come
 * before the job is made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "setup/background_model.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::TempDir;

// A session on a generated video whose background is the empty tank as the video shows it.
struct TrackedVideo {
    // Declared first and so destroyed last: the session, which holds the open video, goes before
    // the folder the video lies in.
    TempDir dir;
    FishVideoOptions options;
    FishVideo video;
    TrackingSession s;

    // gtest's ASSERT macros cannot be used in a constructor, so a failed write or open is recorded
    // here and construction goes on.
    explicit TrackedVideo(FishVideoOptions o) : options(std::move(o)) {
        const std::string path = dir.file("fish.avi");
        EXPECT_TRUE(writeFishVideo(path, options, &video));
        auto cap = std::make_shared<VideoSource>();
        EXPECT_TRUE(cap->openVideo(path).ok());
        s.resetForVideo(cap, path);
        s.background.bcgdImg = emptyTankGrey(options);
        s.background.background_set = true;
        // Without a fish in frame 0 there is no area to take, and 120 stands in until the test
        // sets a size from a later frame.
        s.arena().calibration.size_fish = video.truth[0].present ? video.truth[0].area : 120;
    }

    // The background as the video itself shows the empty tank: with a noise-free recording a
    // frame without the fish then differs from it nowhere.
    void useDecodedBackground(int frame) {
        cv::Mat img;
        // The frame must be one without a fish, or the fish becomes part of the background. A
        // failed fetch leaves this helper only; the calling test continues.
        ASSERT_TRUE(s.video.cap->fetchFrame(frame, img).ok());
        toGrey(img, s.background.bcgdImg);
    }

    TrackingJob job() const { return makeTrackingJob(s.video, s.background, s.arenas, false); }

    TrackingStatus run(int start, std::atomic<bool>* cancel = nullptr, std::vector<int>* reports = nullptr) {
        // Set before job() is called below, because the job takes its start frame from the
        // session's video state.
        s.video.iframe_now = start;
        std::atomic<bool> never{false};
        return trackInto(s.arenas, job(), cancel ? *cancel : never, [&](int p) {
            if (reports) reports->push_back(p);
        });
    }
};

double distance(cv::Point a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(TrackingRun, FindsTheFishInEveryFrameNearTheDrawnHead) {
    FishVideoOptions o;
    o.frames = 40;
    TrackedVideo t(o);
    std::vector<int> reports;
    EXPECT_EQ(t.run(0, nullptr, &reports), TrackingStatus::EndOfVideo);
    EXPECT_TRUE(t.s.arena().results.suspecious_frame.empty());
    // An ASSERT, so that the loop below does not index results that are too short.
    ASSERT_EQ(t.s.arena().results.head_marked.size(), 40u);
    for (int f = 0; f < 40; ++f) {
        EXPECT_LE(distance(t.s.arena().results.heads[f], t.video.truth[f].head), 3.0) << "frame " << f;
        EXPECT_LE(distance(t.s.arena().results.tails[f], t.video.truth[f].tail), 5.0) << "frame " << f;
    }
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
}

TEST(TrackingRun, LostFramesTakeThePreviousPositions) {
    FishVideoOptions o;
    o.frames = 12;
    o.frames_without_fish = {0, 6};
    o.noise_sigma = 0;
    TrackedVideo t(o);
    t.useDecodedBackground(0);
    // Frame 0 is empty here, so the constructor used its fallback; frame 1 is the first with a
    // fish to measure.
    t.s.arena().calibration.size_fish = t.video.truth[1].area;
    ASSERT_EQ(t.run(0), TrackingStatus::EndOfVideo);
    // Frame 0: no fish and no earlier frame, so the centre of boxarea (160 x 120).
    EXPECT_EQ(t.s.arena().results.heads[0], cv::Point(80, 60));
    EXPECT_EQ(t.s.arena().results.tails[0], cv::Point(80, 60));
    EXPECT_EQ(t.s.arena().results.heads[6], t.s.arena().results.heads[5]);
    EXPECT_EQ(t.s.arena().results.tails[6], t.s.arena().results.tails[5]);
    EXPECT_LE(distance(t.s.arena().results.heads[7], t.video.truth[7].head), 3.0);
    EXPECT_EQ(t.s.arena().results.suspecious_frame, (std::vector<int>{0, 6}));
    // Lost frames count as marked too: the 12 include frames 0 and 6.
    EXPECT_EQ(t.s.arena().results.head_marked.size(), 12u);
    EXPECT_EQ(t.s.arena().results.tail_marked.size(), 12u);
}

TEST(TrackingRun, SuspiciousListAcrossRuns) {
    FishVideoOptions o;
    o.frames = 10;
    o.frames_without_fish = {6};
    o.noise_sigma = 0;
    TrackedVideo t(o);
    t.useDecodedBackground(6);
    // A start after frame 0 on a lost frame copies frame k - 1, here the untouched placeholder.
    t.s.arena().results.heads[5] = cv::Point(11, 12);
    t.s.arena().results.tails[5] = cv::Point(13, 14);
    // Frame 3 lies before the start and must survive the run; the doubled 8 shows how many entries
    // one found frame removes.
    t.s.arena().results.suspecious_frame = {8, 3, 8};
    ASSERT_EQ(t.run(6), TrackingStatus::EndOfVideo);
    EXPECT_EQ(t.s.arena().results.heads[6], cv::Point(11, 12));
    EXPECT_EQ(t.s.arena().results.tails[6], cv::Point(13, 14));
    // Frame 8 is found: one of its two entries goes; frame 6 is appended.
    EXPECT_EQ(t.s.arena().results.suspecious_frame, (std::vector<int>{3, 8, 6}));
    EXPECT_EQ(t.s.arena().results.heads[5], cv::Point(11, 12));
    // Frame 5 was filled by hand, not tracked, so it stays unmarked.
    EXPECT_EQ(t.s.arena().results.head_marked, (FrameSet{6, 7, 8, 9}));

    ASSERT_EQ(t.run(6), TrackingStatus::EndOfVideo);
    // Losing frame 6 again appends it without a check for duplicates, and finding frame 8 again
    // removes its remaining entry: {3, 8, 6} becomes {3, 6, 6}.
    EXPECT_EQ(t.s.arena().results.suspecious_frame, (std::vector<int>{3, 6, 6}));
}

TEST(TrackingRun, AJobKeepsWhatItCopiedWhileTheSessionChanges) {
    FishVideoOptions o;
    o.frames = 12;
    TrackedVideo t(o);
    // Made before the session changes and used for both runs. Clearing the background below
    // overwrites its pixels in place, so a job that merely shared the cv::Mat buffer would give
    // different results.
    const TrackingJob job = t.job();
    std::vector<Arena> expected = t.s.arenas;
    std::atomic<bool> never{false};
    ASSERT_EQ(trackInto(expected, job, never, nullptr), TrackingStatus::EndOfVideo);

    // What the window may do meanwhile: another background, a new box, a new fish size.
    t.s.background.bcgdImg.setTo(0);
    t.s.arena().aquarium.boxarea = cv::Rect(0, 0, 10, 10);
    t.s.arena().calibration.size_fish = 1;
    std::vector<TrackedFrame> delivered;
    TrackingObserver observer;
    observer.tracked = [&](const TrackedFrame& f) { delivered.push_back(f); };
    ASSERT_EQ(tracking(job, never, observer), TrackingStatus::EndOfVideo);
    ASSERT_EQ(delivered.size(), 12u);
    TrackResults merged = TrackResults::empty(12);
    mergeTrackedFrames(merged, delivered);
    EXPECT_EQ(merged, expected.front().results);
}

TEST(TrackingRun, CancelStopsBeforeTheNextFrame) {
    FishVideoOptions o;
    o.frames = 20;
    TrackedVideo t(o);
    std::atomic<bool> cancel{false};
    std::vector<int> reports;
    t.s.video.iframe_now = 4;
    const TrackingStatus status = trackInto(t.s.arenas, t.job(), cancel, [&](int p) {
        reports.push_back(p);
        // Raised from inside the first report: frame 4 is still kept, and frame 5 is never marked.
        cancel = true;
    });
    EXPECT_EQ(status, TrackingStatus::Cancelled);
    EXPECT_EQ(t.s.arena().results.head_marked, (FrameSet{4}));
    // The first report is 400 / 19 = 21.05, rounded to 21; the closing 0 follows the cancellation.
    EXPECT_EQ(reports, (std::vector<int>{cvRound(4 * 100.0 / 19), 0}));
    EXPECT_EQ(t.s.video.iframe_now, 4);
}

TEST(TrackingRun, RunsThatCannotStartChangeNothing) {
    FishVideoOptions o;
    o.frames = 5;
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer; one that captures would not
        // compile.
        void (*spoil)(TrackingSession&);
        TrackingStatus status;
    };
    const Case cases[] = {
        {"no background", [](TrackingSession& s) { s.background.background_set = false; },
         TrackingStatus::NoBackground},
        {"no video", [](TrackingSession& s) { s.video.video_set = false; }, TrackingStatus::NoVideo},
        {"background of another size",
         [](TrackingSession& s) { s.background.bcgdImg = cv::Mat::zeros(50, 50, CV_8UC1); },
         TrackingStatus::BackgroundSizeMismatch},
    };
    for (const Case& c : cases) {
        TrackedVideo t(o);
        // Must precede job(), which copies the session's state; spoiling it afterwards would leave
        // the job able to run.
        c.spoil(t.s);
        int reports = 0;
        std::atomic<bool> never{false};
        EXPECT_EQ(trackInto(t.s.arenas, t.job(), never, [&](int) { ++reports; }), c.status) << c.name;
        EXPECT_EQ(reports, 0) << c.name;
        EXPECT_TRUE(t.s.arena().results.head_marked.empty()) << c.name;
        // (0, 0) is the untouched placeholder; even a lost first frame would have replaced it with
        // the box centre.
        EXPECT_EQ(t.s.arena().results.heads[0], cv::Point(0, 0)) << c.name;
    }
}

TEST(TrackingProgress, Percentages) {
    struct Case {
        int f, n, p;
    };
    // The last frame is n - 1, so frame 1 of 8 gives 100 / 7 = 14.3, hence 14. A single-frame
    // video has no span to divide by and counts as 100, and frame 12 of 11 is capped at 100
    // instead of giving 120.
    const Case cases[] = {{0, 11, 0}, {5, 11, 50}, {10, 11, 100}, {1, 8, 14}, {0, 1, 100}, {12, 11, 100}};
    for (const Case& c : cases) EXPECT_EQ(trackingProgress(c.f, c.n), c.p) << c.f << "/" << c.n;
}

}  // namespace
}  // namespace velkor
