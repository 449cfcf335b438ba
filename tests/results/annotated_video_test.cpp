/*
 * Exercises the export of an annotated video from end to end: a test writes a small source clip
 * into a temporary folder, builds a job from it, runs saving_video, then reads the output back and
 * measures pixels. The clip must be complete before baseJob opens it. Sources are encoded as MJPG,
 * which is lossy, so colours are compared with margins, and coloured marks are judged by their
 * difference from the source. The last test covers how a job is built from a session and what it
 * copies.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "results/annotated_video.h"
#include "support/test_video.h"

namespace velkor {
namespace {

using velkor::testing::TempDir;

constexpr int kWidth = 200;
constexpr int kHeight = 120;
constexpr double kFps = 25.0;
constexpr int kBackgroundGrey = 90;

// A plain grey aquarium with a white disc (the fish) of radius 8 moving right by 8 pixels a frame.
cv::Point fishCentre(int f) { return cv::Point(40 + 8 * f, 60); }

// The writer is closed by its destructor on return, so the file is complete when the caller opens
// it. False means that the writer could not be opened, and callers assert on it.
bool writeFishVideo(const std::string& path, int frames) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFps,
                           cv::Size(kWidth, kHeight));
    if (!writer.isOpened()) return false;
    for (int f = 0; f < frames; ++f) {
        cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar::all(kBackgroundGrey));
        cv::circle(frame, fishCentre(f), 8, cv::Scalar::all(255), cv::FILLED);
        writer.write(frame);
    }
    return true;
}

// The video has to exist already, since it is opened here. Both first and last belong to the
// range. The background equals the grey of the fish clip, so the disc differs from it by 255 - 90
// = 165, far above the threshold of 30, and the rest by about 0.
AnnotatedVideoJob baseJob(const std::string& video, int first, int last) {
    AnnotatedVideoJob job;
    job.source = velkor::testing::openedVideo(video);
    job.width0 = kWidth;
    job.height0 = kHeight;
    job.first = first;
    job.last = last;
    job.boxarea = cv::Rect(0, 0, kWidth, kHeight);
    job.bcgdImg = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(kBackgroundGrey));
    job.bin_threshold = 30;
    return job;
}

// Box and ROI outlines are switched off here, so a test that wants them must set them after this
// call.
VideoElements only(bool original, bool binary, bool head = false, bool tail = false) {
    VideoElements e;
    e.original = original;
    e.binary = binary;
    e.head = head;
    e.tail = tail;
    e.box = e.roi = false;
    return e;
}

// A file that cannot be opened gives an empty vector and leaves fps untouched, so callers check
// the count before they index.
std::vector<cv::Mat> readAll(const std::string& path, double* fps = nullptr) {
    cv::VideoCapture cap(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    if (!cap.isOpened()) return frames;
    if (fps) *fps = cap.get(cv::CAP_PROP_FPS);
    // The capture may decode the next frame into the same buffer, so without clone the stored
    // images could all end up showing one frame.
    for (cv::Mat f; cap.read(f) && !f.empty();) frames.push_back(f.clone());
    return frames;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Mean of red minus blue over the 7 x 7 square around p: the ring of a radius-3 mark lies in it.
double redMinusBlue(const cv::Mat& frame, cv::Point p) {
    // p must be at least 3 pixels from every edge, or the square reaches out of the frame and
    // OpenCV throws. Channels are BGR, so m[2] is red and m[0] blue; grey gives 0.
    const cv::Scalar m = cv::mean(frame(cv::Rect(p.x - 3, p.y - 3, 7, 7)));
    return m[2] - m[0];
}

TEST(SavingVideo, WritesTheRangeAtTheSourceSizeAndRate) {
    TempDir dir;
    const std::string source = dir.file("numbered.avi");
    ASSERT_TRUE(velkor::testing::writeNumberedVideo(source, 10, kWidth, kHeight, "MJPG", kFps));
    AnnotatedVideoJob job = baseJob(source, 2, 6);
    job.elements = only(true, false);
    std::vector<int> reported;
    const AnnotatedVideoResult r =
        saving_video(job, dir.file("out.avi"), [&](int percent) { reported.push_back(percent); });
    EXPECT_EQ(r.status, VideoExportStatus::Written);
    EXPECT_EQ(r.frames_written, 5);
    EXPECT_EQ(r.frames_unreadable, 0);
    EXPECT_EQ(reported, (std::vector<int>{20, 40, 60, 80, 100}));

    double fps = 0;
    const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"), &fps);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_DOUBLE_EQ(fps, kFps);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].size(), cv::Size(kWidth, kHeight));
        // The clip's frames carry their own number, so output frame k must show k + 2; a range
        // shifted by one would fail here.
        EXPECT_EQ(velkor::testing::readFrameNumber(frames[k]), static_cast<int>(k) + 2);
    }
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"numbered.avi", "out.avi"}));
}

TEST(SavingVideo, ReportsTheRoundedPercentBeforeEveryFrame) {
    TempDir dir;
    const std::string source = dir.file("fish.avi");
    ASSERT_TRUE(writeFishVideo(source, 8));
    // Six frames give 100 / 6 = 16.67, reported as 17, then 33, 50, 66.67 as 67, 83 and 100. The
    // range 5 to 4 is empty: nothing is reported, yet the status is Written with 0 frames.
    const struct {
        int first, last;
        std::vector<int> expected;
    } cases[] = {
        {4, 4, {100}},
        {0, 2, {33, 67, 100}},
        {1, 6, {17, 33, 50, 67, 83, 100}},
        {5, 4, {}},
    };
    for (const auto& c : cases) {
        AnnotatedVideoJob job = baseJob(source, c.first, c.last);
        std::vector<int> reported;
        // Every case writes to the same out.avi, so an existing result must be replaceable.
        const AnnotatedVideoResult r =
            saving_video(job, dir.file("out.avi"), [&](int p) { reported.push_back(p); });
        EXPECT_EQ(r.status, VideoExportStatus::Written) << c.first << ".." << c.last;
        EXPECT_EQ(reported, c.expected) << c.first << ".." << c.last;
        EXPECT_EQ(r.frames_written, static_cast<int>(c.expected.size()));
    }
}

TEST(SavingVideo, HeadIsRedAndTailBlueAtTheirPointsOfEachFrame) {
    TempDir dir;
    const std::string source = dir.file("numbered.avi");
    ASSERT_TRUE(velkor::testing::writeNumberedVideo(source, 6, kWidth, kHeight, "MJPG", kFps));
    AnnotatedVideoJob job = baseJob(source, 0, 5);
    job.elements = only(true, false, true, true);
    // Marks move 25 pixels from frame to frame and head and tail are 30 apart, so the 7 x 7
    // squares never overlap.
    for (int f = 0; f < 6; ++f) {
        job.heads[f] = cv::Point(30 + 25 * f, 70);
        job.tails[f] = cv::Point(30 + 25 * f, 100);
    }
    ASSERT_EQ(saving_video(job, dir.file("out.avi"), nullptr).status, VideoExportStatus::Written);
    const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"));
    // The numbered picture may have a tint of its own at these points; subtracting the same square
    // of the source leaves the effect of the mark.
    const std::vector<cv::Mat> plain = readAll(source);
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_EQ(plain.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        const cv::Point head = job.heads[k], tail = job.tails[k];
        // The next frame's head, with frame 5 looking back at frame 0, must not show: this catches
        // marks that come a frame early or stay from earlier frames.
        const cv::Point other_head = job.heads[(k + 1) % 6];
        EXPECT_GT(redMinusBlue(frames[k], head) - redMinusBlue(plain[k], head), 40) << k;
        EXPECT_LT(redMinusBlue(frames[k], tail) - redMinusBlue(plain[k], tail), -40) << k;
        EXPECT_NEAR(redMinusBlue(frames[k], other_head), redMinusBlue(plain[k], other_head), 10) << k;
    }
}

// On a plate every well's fish is marked, each with its own head and tail.
TEST(SavingVideo, EveryWellOfAPlateIsMarked) {
    TempDir dir;
    const std::string source = dir.file("numbered.avi");
    ASSERT_TRUE(velkor::testing::writeNumberedVideo(source, 3, kWidth, kHeight, "MJPG", kFps));
    AnnotatedVideoJob job = baseJob(source, 0, 2);
    job.elements = only(true, false, true, true);
    for (int well = 0; well < 2; ++well) {
        // The points are in frame coordinates, so the second well's marks start at x = 130. The
        // job's own heads and tails stay empty here, so the marks have to come from wells.
        ArenaMarks& w = job.wells.emplace_back();
        w.aquabox = cv::Rect(well * 100, 0, 100, kHeight);
        for (int f = 0; f < 3; ++f) {
            w.heads[f] = cv::Point(well * 100 + 30 + 10 * f, 40);
            w.tails[f] = cv::Point(well * 100 + 30 + 10 * f, 90);
        }
    }
    ASSERT_EQ(saving_video(job, dir.file("out.avi"), nullptr).status, VideoExportStatus::Written);
    const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"));
    const std::vector<cv::Mat> plain = readAll(source);
    ASSERT_EQ(frames.size(), 3u);
    for (int k = 0; k < 3; ++k)
        for (const ArenaMarks& w : job.wells) {
            const cv::Point head = w.heads.find(k)->second, tail = w.tails.find(k)->second;
            EXPECT_GT(redMinusBlue(frames[k], head) - redMinusBlue(plain[k], head), 40)
                << k << " " << w.aquabox;
            EXPECT_LT(redMinusBlue(frames[k], tail) - redMinusBlue(plain[k], tail), -40)
                << k << " " << w.aquabox;
        }
}

TEST(SavingVideo, BinaryWinsOverOriginalAndIsGreyWithBlackHeadAndWhiteTail) {
    TempDir dir;
    const std::string source = dir.file("fish.avi");
    ASSERT_TRUE(writeFishVideo(source, 4));
    AnnotatedVideoJob job = baseJob(source, 0, 3);
    job.elements = only(true, true, true, true);
    for (int f = 0; f < 4; ++f) {
        // The head sits at the centre of the white disc, where a black ring shows; the tail lies
        // 35 pixels lower, clear of the radius-8 disc, where a white ring shows on black.
        job.heads[f] = fishCentre(f);
        job.tails[f] = fishCentre(f) + cv::Point(0, 35);
    }
    ASSERT_EQ(saving_video(job, dir.file("out.avi"), nullptr).status, VideoExportStatus::Written);
    const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"));
    ASSERT_EQ(frames.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        std::vector<cv::Mat> bgr;
        cv::split(frames[k], bgr);
        EXPECT_LE(cv::norm(bgr[0], bgr[1], cv::NORM_INF), 3) << k;
        EXPECT_LE(cv::norm(bgr[1], bgr[2], cv::NORM_INF), 3) << k;
        const cv::Mat& g = bgr[1];
        const cv::Point c = fishCentre(k), t = job.tails[k];
        // 6 pixels below the centre is inside the disc but outside the head's radius-3 ring, and
        // (3, 0) is on the ring. The limits for the rings are loose because compression smears
        // thin lines.
        EXPECT_GT(g.at<uchar>(c + cv::Point(0, 6)), 200) << "fish is white, frame " << k;
        EXPECT_LT(g.at<uchar>(5, 190), 40) << "background is black, frame " << k;
        EXPECT_LT(g.at<uchar>(c + cv::Point(3, 0)), 150) << "head ring is black, frame " << k;
        EXPECT_GT(g.at<uchar>(t + cv::Point(3, 0)), 90) << "tail ring is white, frame " << k;
    }
}

TEST(SavingVideo, OutlinesUseTheFirstColourComponentOnTheBinaryPicture) {
    TempDir dir;
    const std::string source = dir.file("fish.avi");
    ASSERT_TRUE(writeFishVideo(source, 2));
    const cv::Rect box(20, 15, 100, 70);
    const cv::Rect roi(140, 30, 40, 40);
    // An outline needs both its element chosen and its set flag: the second case lacks the flags,
    // the third the choice, and the fourth draws the box alone.
    const struct {
        bool box, box_area_set, roi, roi_set;
        bool box_drawn, roi_drawn;
    } cases[] = {
        {true, true, true, true, true, true},
        {true, false, true, false, false, false},
        {false, true, false, true, false, false},
        {true, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        AnnotatedVideoJob job = baseJob(source, 0, 1);
        job.elements = only(false, true);
        job.elements.box = c.box;
        job.elements.roi = c.roi;
        job.aquabox = box;
        job.box_area_set = c.box_area_set;
        job.ROIs = {roi, cv::Rect(150, 90, 30, 20)};
        // On the binary picture a colour counts by its first component: (128, 255, 255) is drawn
        // as 128, and (0, 0, 255) as 0, black on black.
        job.ROI_color = {cv::Scalar(128, 255, 255), cv::Scalar(0, 0, 255)};
        job.roi_set = c.roi_set;
        ASSERT_EQ(saving_video(job, dir.file("out.avi"), nullptr).status, VideoExportStatus::Written);
        const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"));
        ASSERT_EQ(frames.size(), 2u);
        cv::Mat g;
        // The picture is grey, so one channel is enough. In frame 1 the disc covers x 40 to 56 and
        // y 52 to 68, away from every line sampled below.
        cv::extractChannel(frames[1], g, 1);
        // Mean along the top side of r (corners left out), and the brighter of the rows beside it.
        const auto topSide = [&](const cv::Rect& r, int dy) {
            return cv::mean(g(cv::Rect(r.x + 5, r.y + dy, r.width - 10, 1)))[0];
        };
        const auto besideTop = [&](const cv::Rect& r) { return std::max(topSide(r, -1), topSide(r, 1)); };
        const double box_right =
            cv::mean(g(cv::Rect(box.x + box.width - 1, box.y + 5, 1, box.height - 10)))[0];
        if (c.box_drawn) {
            EXPECT_GT(topSide(box, 0), 200);
            EXPECT_GT(box_right, 200);
            EXPECT_LT(besideTop(box), 40) << "outline is one pixel thick";
        } else {
            EXPECT_LT(topSide(box, 0), 30);
        }
        if (c.roi_drawn) {
            EXPECT_NEAR(topSide(roi, 0), 128, 30);
            EXPECT_LT(besideTop(roi), 30) << "outline is one pixel thick";
        } else {
            EXPECT_LT(topSide(roi, 0), 30);
        }
        EXPECT_LT(topSide(cv::Rect(150, 90, 30, 20), 0), 30)
            << "an ROI whose blue component is 0 stays invisible";
    }
}

TEST(SavingVideo, NothingChosenWritesBlackFrames) {
    TempDir dir;
    const std::string source = dir.file("fish.avi");
    ASSERT_TRUE(writeFishVideo(source, 3));
    AnnotatedVideoJob job = baseJob(source, 0, 2);
    job.elements = only(false, false);
    ASSERT_EQ(saving_video(job, dir.file("out.avi"), nullptr).status, VideoExportStatus::Written);
    const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"));
    ASSERT_EQ(frames.size(), 3u);
    for (const cv::Mat& f : frames) EXPECT_LE(cv::norm(f, cv::NORM_INF), 8);
}

TEST(SavingVideo, FrameBeyondTheVideoIsWrittenBlackAndCounted) {
    TempDir dir;
    const std::string source = dir.file("fish.avi");
    ASSERT_TRUE(writeFishVideo(source, 3));
    AnnotatedVideoJob job = baseJob(source, 1, 4);
    job.elements = only(true, false);
    const AnnotatedVideoResult r = saving_video(job, dir.file("out.avi"), nullptr);
    EXPECT_EQ(r.status, VideoExportStatus::Written);
    EXPECT_EQ(r.frames_written, 4);
    // The clip has frames 0 to 2, so of the range 1 to 4 the last two cannot be read. They still
    // count as written, which keeps the output as long as the range.
    EXPECT_EQ(r.frames_unreadable, 2);
    const std::vector<cv::Mat> frames = readAll(dir.file("out.avi"));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_GT(cv::mean(frames[1])[0], 60);
    EXPECT_LE(cv::norm(frames[3], cv::NORM_INF), 8);
}

TEST(SavingVideo, FailuresLeaveNoFileBehind) {
    TempDir dir;
    const std::string source = dir.file("fish.avi");
    ASSERT_TRUE(writeFishVideo(source, 3));
    velkor::testing::writeTextFile(dir.file("notes.avi"), "not a video");
    const struct {
        const char* name;
        std::string video;
        std::string target;
        bool binary;
        cv::Mat background;
        VideoExportStatus status;
    } cases[] = {
        {"missing folder", source, dir.file("missing/out.avi"), false, cv::Mat(),
         VideoExportStatus::WriterNotOpened},
        {"source not a video", dir.file("notes.avi"), dir.file("out.avi"), false, cv::Mat(),
         VideoExportStatus::SourceUnreadable},
        {"background of another size", source, dir.file("out.avi"), true,
         cv::Mat(kHeight / 2, kWidth, CV_8UC1), VideoExportStatus::BackgroundUnusable},
        {"no background", source, dir.file("out.avi"), true, cv::Mat(),
         VideoExportStatus::BackgroundUnusable},
    };
    for (const auto& c : cases) {
        AnnotatedVideoJob job = baseJob(c.video, 0, 2);
        job.elements = only(true, c.binary, true, true);
        // Cases without binary keep the valid background of baseJob, so their failure has to come
        // from the source or the target.
        if (c.binary) job.bcgdImg = c.background;
        std::vector<int> reported;
        const AnnotatedVideoResult r = saving_video(job, c.target, [&](int p) { reported.push_back(p); });
        EXPECT_EQ(r.status, c.status) << c.name;
        // A failure has to show before the first progress report, and neither a partial result nor
        // the missing folder may appear.
        EXPECT_TRUE(reported.empty()) << c.name;
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"fish.avi", "notes.avi"})) << c.name;
    }
}

TEST(AnnotatedVideoJob, CopiesWhatItDrawsSoLaterEditsDoNotReachIt) {
    TrackingSession s;
    s.video.strfilename = "/videos/clip.avi";
    s.video.width0 = kWidth;
    s.video.height0 = kHeight;
    s.video.num_frames = 5;
    for (int f = 0; f < 5; ++f) s.arena().results.heads[f] = s.arena().results.tails[f] = cv::Point(f, f);
    s.background.bcgdImg = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(kBackgroundGrey));
    s.rois.ROIs = {cv::Rect(1, 2, 3, 4)};
    FrameRange range;
    range.first = 1;
    range.last = 3;
    const AnnotatedVideoJob job =
        annotatedVideoJob(s.video, s.background, s.arenas, s.rois, range, VideoElements());

    // Copying a cv::Mat shares its pixels, and setTo writes them in place, so the job's background
    // survives this only if its pixels were copied.
    s.background.bcgdImg.setTo(0);
    s.arena().results.heads[2] = cv::Point(99, 99);
    s.rois.ROIs.push_back(cv::Rect(5, 5, 5, 5));
    EXPECT_EQ(job.source, s.video.cap);
    EXPECT_EQ(job.first, 1);
    EXPECT_EQ(job.last, 3);
    EXPECT_EQ(job.heads, (FramePoints{{1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}}}));
    EXPECT_EQ(cv::countNonZero(job.bcgdImg), kWidth * kHeight);
    EXPECT_EQ(job.ROIs.size(), 1u);
    // A single arena goes into the job's own heads and tails, so wells stays empty.
    EXPECT_TRUE(job.wells.empty());

    // A plate's job holds every well's marks and box.
    std::vector<Arena> plate(2, s.arena());
    // Both wells start as copies of the edited arena, with head (99, 99) at frame 2; the second
    // gets its own box and head, so mixed-up wells would show.
    plate[1].aquarium.aquabox = cv::Rect(50, 0, 50, 50);
    plate[1].results.heads[2] = cv::Point(70, 7);
    const AnnotatedVideoJob wells =
        annotatedVideoJob(s.video, s.background, plate, s.rois, range, VideoElements());
    ASSERT_EQ(wells.wells.size(), 2u);
    EXPECT_EQ(wells.wells[1].heads.find(2)->second, cv::Point(70, 7));
    EXPECT_EQ(wells.wells[1].aquabox, cv::Rect(50, 0, 50, 50));

    // Stop makes the range empty, last below first, which saving_video treats as a video of 0
    // frames.
    range.stop = true;
    const AnnotatedVideoJob stopped =
        annotatedVideoJob(s.video, s.background, s.arenas, s.rois, range, VideoElements());
    EXPECT_LT(stopped.last, stopped.first);
}

}  // namespace
}  // namespace velkor
