/*
 * Exercises saving and restoring a tracking session as text, with its background image in a file
 * of its own. The first tests turn a TrackingSession into a snapshot and then into text, and parse
 * it back directly or through a file that is checked against a video's frame size and frame count.
 * The later ones drive a SessionSaver, which is started with the video path and a fallback folder
 * before it saves, and read the written file back to learn what it did. The time stamp handed to a
 * save shows which call last wrote the file.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "results/session_file.h"
#include "support/test_video.h"
#include "workset/image_folder_source.h"

namespace velkor {
namespace {

using testing::TempDir;

// A working set of a 40-frame 64×48 video with a run's results, corrections and a full set-up.
TrackingSession trackedSession(const std::string& video_path) {
    TrackingSession s;
    s.video.strfilename = video_path;
    s.video.filename_nopath = std::filesystem::path(video_path).filename().string();
    s.video.width0 = 64;
    s.video.height0 = 48;
    s.video.num_frames = 40;
    s.video.video_set = true;
    s.arena().results = TrackResults::empty(40);
    // Frames 0 to 39 get both points, and they stay inside the 64×48 frame: the last head is at
    // (49, 20), the last tail at (44, 22).
    for (int f = 0; f < 40; ++f) {
        s.arena().results.heads[f] = cv::Point(10 + f, 20);
        s.arena().results.tails[f] = cv::Point(5 + f, 22);
    }
    // These frames are not in ascending order, so nothing that handles the list may count on it
    // being sorted.
    s.arena().results.suspecious_frame = {7, 3, 8};
    s.arena().results.jump_frame = {3, 7, 8, 15};
    s.arena().results.head_marked = {15};
    s.arena().results.tail_marked = {15, 16};
    s.background.bcgdImg = cv::Mat(48, 64, CV_8UC1, cv::Scalar(200));
    s.background.background_set = true;
    // Both boxes must lie inside the frame or readSessionFile refuses the session: this one ends
    // at x 62 and y 43, the aquabox below at x 54 and y 35.
    s.arena().aquarium.boxarea = cv::Rect(2, 3, 60, 40);
    s.arena().aquarium.aquabox = cv::Rect(4, 5, 50, 30);
    s.arena().aquarium.box_area_set = true;
    s.arena().aquarium.boxarea_realsize = cv::Point(120, 80);
    s.arena().aquarium.refpoint = cv::Point(30, 20);
    s.arena().aquarium.reference_point_set = true;
    s.arena().calibration.size_fish = 123;
    s.arena().calibration.bin_threshold = 17;
    // The four ROI vectors run in parallel: index n in each describes the same ROI, so they must
    // keep the same length.
    s.rois.ROIs = {cv::Rect(5, 6, 10, 12), cv::Rect(20, 21, 5, 6)};
    s.rois.ROI_realsize = {cv::Rect(10, 12, 20, 24), cv::Rect(40, 42, 10, 12)};
    s.rois.ROI_targetline = {1, 3};
    // The second angle has 17 significant digits, as many as a double may need. Text rounded to
    // six digits would read back as 12.3457 and fail the comparison of the ROIs.
    s.rois.ROI_targetangle = {30.0, 12.345678901234567};
    return s;
}

TEST(SessionFile, TextRoundTripsEveryField) {
    SessionSnapshot before = snapshotOf(trackedSession("/videos/fish 1.mp4"));
    // The stamp is set on the snapshot, not on the session, so a fixed string keeps the text the
    // same from run to run.
    before.saved_at = "2026-12-13 20:15:04";
    const std::string text = sessionText(before);
    const SessionRead read = parseSessionText(text);
    ASSERT_TRUE(read.ok()) << static_cast<int>(read.status) << " line " << read.bad_line;
    const SessionSnapshot& after = read.snapshot;
    // The snapshot keeps the last part of the path without its folders, and the space in it must
    // not split the value when the line is parsed.
    EXPECT_EQ(after.video_name, "fish 1.mp4");
    EXPECT_EQ(after.saved_at, before.saved_at);
    EXPECT_EQ(after.frame_size, cv::Size(64, 48));
    EXPECT_EQ(after.num_frames, 40);
    EXPECT_TRUE(after.background_set);
    EXPECT_EQ(after.boxarea, before.boxarea);
    EXPECT_EQ(after.aquabox, before.aquabox);
    EXPECT_TRUE(after.box_area_set);
    EXPECT_EQ(after.real_size, cv::Point(120, 80));
    EXPECT_EQ(after.refpoint, cv::Point(30, 20));
    EXPECT_TRUE(after.reference_point_set);
    EXPECT_EQ(after.size_fish, 123);
    EXPECT_EQ(after.bin_threshold, 17);
    EXPECT_EQ(after.rois, before.rois);  // the angle survives to the last bit
    EXPECT_EQ(after.results, before.results);
    // Writing the parsed snapshot again must give the same text, which also covers written values
    // that have no check of their own above.
    EXPECT_EQ(sessionText(after), text);

    // Line ends rewritten by another program do not matter.
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parseSessionText(crlf).snapshot.results, before.results);
}

TEST(SessionFile, DamagedTextIsRefusedWithItsReason) {
    const std::string good = sessionText(snapshotOf(trackedSession("/v/a.avi")));
    // Offset of the start of the line for the head of frame 5. Cutting or inserting here falls
    // between two whole lines, while three characters further leaves the fragment "hea".
    const std::size_t head_line = good.find("head\t5\t");
    struct Case {
        const char* what;
        std::string text;
        SessionReadStatus status;
    };
    // A text that does not begin as a session is told apart from one that begins well and breaks
    // later. The cut at a line end leaves nothing but whole lines, so the reader must notice that
    // the end is absent, and that same end makes an otherwise valid head line after it a bad line.
    const Case cases[] = {
        {"empty", "", SessionReadStatus::NotASession},
        {"a result file", "Aquarium\t0\t0\t64\t48\n", SessionReadStatus::NotASession},
        {"cut in the frame lines", good.substr(0, head_line + 3), SessionReadStatus::CutShort},
        {"cut at a line end", good.substr(0, head_line), SessionReadStatus::CutShort},
        {"letters in a number", good.substr(0, head_line) + "head\t5\tx\t1\n" + good.substr(head_line),
         SessionReadStatus::BadLine},
        {"unknown key", good.substr(0, head_line) + "speed\t3\n" + good.substr(head_line),
         SessionReadStatus::BadLine},
        {"text after the end", good + "head\t1\t2\t3\n", SessionReadStatus::BadLine},
    };
    for (const Case& c : cases) {
        const SessionRead read = parseSessionText(c.text);
        EXPECT_EQ(read.status, c.status) << c.what;
        if (c.status == SessionReadStatus::BadLine) {
            // The bad lines were put in well after the first line, so a reported 0 or 1 would mean
            // that the reader had lost count.
            EXPECT_GT(read.bad_line, 1) << c.what;
        }
    }
}

TEST(SessionFile, ReadRefusesTheSessionOfAnotherVideo) {
    TempDir dir;
    const std::string path = dir.file("s.velkor-session");
    ASSERT_TRUE(writeFileChecked(path, sessionText(snapshotOf(trackedSession("/v/a.avi")))).ok());
    // The video is described by frame size and frame count alone. No name is passed, so a renamed
    // video would still match its session.
    EXPECT_TRUE(readSessionFile(path, {64, 48}, 40).ok());
    EXPECT_EQ(readSessionFile(path, {64, 48}, 41).status, SessionReadStatus::OtherVideo);
    // Width and height are swapped here. The number of pixels is the same, so the two sides must
    // be compared one by one.
    EXPECT_EQ(readSessionFile(path, {48, 64}, 40).status, SessionReadStatus::OtherVideo);
    EXPECT_EQ(readSessionFile(dir.file("none"), {64, 48}, 40).status, SessionReadStatus::Missing);
}

TEST(SessionFile, ReadRefusesValuesOutsideTheVideo) {
    TempDir dir;
    const std::string path = dir.file("s.velkor-session");
    const TrackingSession good = trackedSession("/v/a.avi");
    // Each case breaks one rule for a 64×48 video with 40 frames: the box would end at x 10 + 60 =
    // 70, the ROI starts left of the frame, and frames 40 and 99 lie past the last frame, 39.
    const struct {
        const char* what;
        std::function<void(TrackingSession&)> spoil;
    } cases[] = {
        {"box beyond the frame",
         [](TrackingSession& s) { s.arena().aquarium.aquabox = cv::Rect(10, 10, 60, 10); }},
        {"ROI at negative x", [](TrackingSession& s) { s.rois.ROIs[0].x = -1; }},
        {"frame beyond the video", [](TrackingSession& s) { s.arena().results.tails[40] = cv::Point(1, 1); }},
        {"flagged frame beyond the video",
         [](TrackingSession& s) { s.arena().results.suspecious_frame.push_back(99); }},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh copy, so a fault from an earlier case cannot cause the
        // refusal that is being checked.
        TrackingSession s = good;
        c.spoil(s);
        // The bad values go through the ordinary writer, which puts them into the file without
        // complaint. The range check belongs to the reading side.
        ASSERT_TRUE(writeFileChecked(path, sessionText(snapshotOf(s))).ok());
        EXPECT_EQ(readSessionFile(path, {64, 48}, 40).status, SessionReadStatus::OutOfFrame) << c.what;
    }
}

// Results are stored per frame of the video: a frame far outside it, even with a frame count in
// the file to match, must be refused without being stored.
TEST(SessionFile, FramesOutsideTheVideoAreRefusedWithoutBeingKept) {
    TempDir dir;
    const std::string path = dir.file("s.velkor-session");
    const std::string good = sessionText(snapshotOf(trackedSession("/v/a.avi")));
    const std::size_t head_line = good.find("head\t5\t");
    // Inserts one extra line before the head of frame 5 and leaves the rest of the text valid, so
    // a refusal can be put down to that line.
    const auto with = [&](const std::string& line) {
        return good.substr(0, head_line) + line + good.substr(head_line);
    };
    std::string far_count = with("head\t2000000000\t1\t1\n");
    // The 10 characters replaced are "frames", a tab, "40" and the line break. With the count
    // raised to 2100000000, head 2000000000 is in range by the file's own account, and just the
    // comparison with the real video can refuse it.
    far_count.replace(far_count.find("frames\t40\n"), 10, "frames\t2100000000\n");
    // The case with the mark swaps the whole head_marked line: it joins the text before the key, a
    // new line with marks 3 and 2000000000, and the text after the old line's break.
    const struct {
        const char* what;
        std::string text;
        SessionReadStatus status;
    } cases[] = {
        {"a head just past the end", with("head\t40\t1\t1\n"), SessionReadStatus::OutOfFrame},
        {"a tail before the start", with("tail\t-1\t1\t1\n"), SessionReadStatus::OutOfFrame},
        {"a head far past the end", with("head\t2000000000\t1\t1\n"), SessionReadStatus::OutOfFrame},
        {"a mark far past the end",
         good.substr(0, good.find("head_marked")) + "head_marked\t3\t2000000000\n" +
             good.substr(good.find('\n', good.find("head_marked")) + 1),
         SessionReadStatus::OutOfFrame},
        {"a frame count and a head far past the video", far_count, SessionReadStatus::OtherVideo},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFileChecked(path, c.text).ok());
        const SessionRead read = readSessionFile(path, {64, 48}, 40);
        EXPECT_EQ(read.status, c.status) << c.what;
        // The snapshot is inspected even though the read was refused. The fixture has a head in
        // each of its 40 frames, so one stray head kept beside them would make 41.
        EXPECT_LE(read.snapshot.results.heads.size(), 40u) << c.what;
        EXPECT_LE(read.snapshot.results.head_marked.size(), 40u) << c.what;
    }
    // Parsing alone knows no video, so frames are measured against the count in the text itself.
    // Frame 40 of 40 raises frames_outside and is left out of the heads.
    const SessionRead parsed = parseSessionText(with("head\t40\t1\t1\n"));
    EXPECT_TRUE(parsed.frames_outside);
    EXPECT_FALSE(parsed.snapshot.results.heads.count(40));
    EXPECT_FALSE(parseSessionText(good).frames_outside);
}

TEST(SessionSaver, WritesOnlyWhatChangedAndOnlyOnceThereAreResults) {
    TempDir dir;
    const std::string video = dir.file("fish.avi");
    TrackingSession s = trackedSession(video);
    SessionSaver saver;
    saver.start(video, dir.file("fallback"));

    // The session already holds heads and tails, yet nothing is written: the second argument, not
    // the content, tells the saver whether there are results. Holding back still counts as
    // success.
    ASSERT_TRUE(saver.save(s, false, "t0").ok());
    EXPECT_FALSE(std::filesystem::exists(sessionPathBeside(video))) << "nothing tracked yet";

    ASSERT_TRUE(saver.save(s, true, "t1").ok());
    EXPECT_EQ(saver.path(), sessionPathBeside(video));
    const SessionRead first = readSessionFile(saver.path(), {64, 48}, 40);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.snapshot.saved_at, "t1");
    EXPECT_EQ(first.snapshot.results, s.arena().results);
    // The background lies in its own image file, whose path is derived from the session's path.
    const cv::Mat image = cv::imread(sessionBackgroundPath(saver.path()), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(image.empty());
    // The infinity norm is the largest difference of any pixel, so 0 means that the image came
    // back exactly, which a lossy format would not ensure.
    EXPECT_EQ(cv::norm(image, s.background.bcgdImg, cv::NORM_INF), 0);

    // The stamp alone differs from the save before, and it does not count as a change. The call
    // succeeds and the file keeps "t1".
    ASSERT_TRUE(saver.save(s, true, "t2").ok());
    EXPECT_EQ(readSessionFile(saver.path(), {64, 48}, 40).snapshot.saved_at, "t1")
        << "unchanged: not rewritten";

    s.arena().results.heads[9] = cv::Point(1, 1);
    ASSERT_TRUE(saver.save(s, true, "t3").ok());
    const SessionRead changed = readSessionFile(saver.path(), {64, 48}, 40);
    EXPECT_EQ(changed.snapshot.saved_at, "t3");
    EXPECT_EQ(changed.snapshot.results.heads.at(9), cv::Point(1, 1));
}

// Takes the stamp from the file on disk rather than from the saver, so it tells which save really
// wrote last.
std::string savedAt(const std::string& path) { return readSessionFile(path, {64, 48}, 40).snapshot.saved_at; }

TEST(SessionSaver, WritesWhenAnyPartOfAnyArenaChanged) {
    TempDir dir;
    const std::string video = dir.file("fish.avi");
    // Builds a session with three arenas, the added ones copied from the current arena, so that a
    // change can be made in one while the others stay equal.
    const auto plate = [&video] {
        TrackingSession s = trackedSession(video);
        s.arenas.resize(3, s.arena());
        return s;
    };
    const struct {
        const char* what;
        std::function<void(TrackingSession&)> change;
        // Whether the second save must rewrite the file. Rebuilding equal results is no change,
        // while one coordinate, one missing tail or one pixel is. The changed values stay inside
        // the video, because the file must still be readable afterwards.
        bool written;
    } cases[] = {
        {"nothing", [](TrackingSession&) {}, false},
        {"a copy of the same",
         [](TrackingSession& s) { s.arenas[2].results = TrackResults(s.arenas[2].results); }, false},
        {"a head of the first arena", [](TrackingSession& s) { s.arena().results.heads[3].x += 1; }, true},
        {"a tail of the last arena",
         [](TrackingSession& s) {
             s.arenas[2].results.tails[39] = {0, 0};
         },
         true},
        {"a tail gone", [](TrackingSession& s) { s.arenas[1].results.tails.erase(39); }, true},
        {"a mark of the middle arena", [](TrackingSession& s) { s.arenas[1].results.head_marked.insert(20); },
         true},
        {"a flagged frame", [](TrackingSession& s) { s.arenas[2].results.suspecious_frame.push_back(30); },
         true},
        {"an ROI's angle", [](TrackingSession& s) { s.rois.ROI_targetangle[1] = 12.5; }, true},
        {"the well of an arena", [](TrackingSession& s) { s.arenas[1].aquarium.aquabox.x += 1; }, true},
        {"a well marked empty", [](TrackingSession& s) { s.arenas[2].marked_empty = true; }, true},
        {"bright fish", [](TrackingSession& s) { s.search.bright_fish = true; }, true},
        {"the tail tip", [](TrackingSession& s) { s.search.tail_tip = true; }, true},
        {"one more arena", [](TrackingSession& s) { s.arenas.push_back(s.arenas[1]); }, true},
        {"the background", [](TrackingSession& s) { s.background.bcgdImg.at<uchar>(3, 3) = 7; }, true},
    };
    for (const auto& c : cases) {
        TrackingSession s = plate();
        // Copies of a cv::Mat share their pixels. The clone gives this session its own buffer
        // before one case writes a pixel in place, which leaves the size and address of the image
        // as they were, so the saver has to notice the content.
        s.background.bcgdImg = s.background.bcgdImg.clone();
        // A new saver for each case starts its comparison afresh, although the file of the
        // previous case is still in the folder.
        SessionSaver saver;
        saver.start(video, dir.file("fallback"));
        ASSERT_TRUE(saver.save(s, true, "t1").ok());
        c.change(s);
        ASSERT_TRUE(saver.save(s, true, "t2").ok()) << c.what;
        // Both saves report success whether or not they write, so the stamp in the file is what
        // tells them apart.
        EXPECT_EQ(savedAt(saver.path()), c.written ? "t2" : "t1") << c.what;
        const SessionRead read = readSessionFile(saver.path(), {64, 48}, 40);
        ASSERT_TRUE(read.ok()) << c.what;
        // The file carries a stamp that the snapshot of s was not given, so the body has to be
        // independent of the saved time for this to hold.
        EXPECT_EQ(sessionBody(read.snapshot), sessionBody(snapshotOf(s))) << c.what;
        const std::vector<Arena> restored = sessionArenas(read.snapshot);
        // Arenas are matched by position, so restoring must keep their order and return at least
        // as many as the session has: four in the case that adds one.
        for (std::size_t n = 0; n < s.arenas.size(); ++n)
            EXPECT_EQ(restored[n].marked_empty, s.arenas[n].marked_empty) << c.what;
        EXPECT_EQ(read.snapshot.search, s.search) << c.what;
    }
}

// The saver writes the file in pieces; it must hold exactly the text of the session.
TEST(SessionSaver, TheFileIsTheSessionsTextHoweverLongTheResults) {
    TempDir dir;
    const std::string video = dir.file("fish.avi");
    TrackingSession s = trackedSession(video);
    s.video.num_frames = 20000;
    s.arenas.resize(3, s.arena());
    for (std::size_t n = 0; n < s.arenas.size(); ++n) {
        TrackResults& r = s.arenas[n].results;
        r = TrackResults::empty(s.video.num_frames);
        // The step is 1, 2 or 3 by arena, which fills 20000, 10000 and 6667 frames, so the arenas
        // differ in length and two of them have gaps.
        for (int f = 0; f < s.video.num_frames; f += 1 + static_cast<int>(n)) {
            r.heads[f] = {f % 64, f % 48};
            // Negative and six-digit coordinates vary the length of the lines, so line ends do not
            // fall at regular distances.
            r.tails[f] = {-f, 100000 + f};
            r.head_marked.insert(f);
        }
        // Frame 7 was filled in the first arena alone, since steps of 2 and 3 skip it. There it
        // leaves a head without a tail; in the others the call removes nothing.
        r.tails.erase(7);
    }
    SessionSaver saver;
    saver.start(video, "");
    ASSERT_TRUE(saver.save(s, true, "2026-01-02 03:04:05").ok());
    SessionSnapshot expected = snapshotOf(s);
    expected.saved_at = "2026-01-02 03:04:05";
    const std::string text = sessionText(expected);
    // The bound is 2 × 2^20 = 2097152 bytes. A shorter text might fit into one piece and would
    // then say nothing about the joins between pieces.
    ASSERT_GT(text.size(), 2u << 20) << "more than one piece";
    std::ifstream in(saver.path(), std::ios::binary);
    // Compared as a plain truth value, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == text);
}

TEST(SessionSaver, TheTimerWritesOnlyOnceTheSaverIsDue) {
    TempDir dir;
    const std::string video = dir.file("fish.avi");
    TrackingSession s = trackedSession(video);
    SessionSaver saver;
    saver.start(video, "");
    // A saver that has just been started is already due, so this first call writes.
    ASSERT_TRUE(saver.saveWhenDue(s, true, "t1", std::chrono::steady_clock::now()).ok());
    ASSERT_EQ(savedAt(saver.path()), "t1");

    s.arena().results.heads[9] = cv::Point(1, 1);
    // Taken after the first write, as the due time belongs to the state the saver is in now.
    // Passing times in by hand lets the test step around that instant without waiting.
    const auto due = saver.nextDue();
    ASSERT_TRUE(saver.saveWhenDue(s, true, "t2", due - std::chrono::nanoseconds(1)).ok());
    EXPECT_EQ(savedAt(saver.path()), "t1") << "not yet due";
    // The limit is inclusive: one nanosecond earlier the same change was held back, and at the due
    // time itself it is written.
    ASSERT_TRUE(saver.saveWhenDue(s, true, "t3", due).ok());
    EXPECT_EQ(savedAt(saver.path()), "t3");
    // A change by hand is written at once, due or not.
    s.arena().results.heads[9] = cv::Point(2, 2);
    ASSERT_TRUE(saver.save(s, true, "t4").ok());
    EXPECT_EQ(savedAt(saver.path()), "t4");
}

TEST(SessionSaver, FallsBackToTheUserFolderWhenBesideTheVideoCannotBeWritten) {
    TempDir dir;
    const std::string video = dir.file("fish.avi");
    // A folder in the way of the file fails the write even for root, as a read-only folder would.
    std::filesystem::create_directory(sessionPathBeside(video));

    SessionSaver saver;
    saver.start(video, dir.file("user/sessions"));
    // Neither "user" nor "sessions" exists yet, so falling back includes creating both folders.
    const WriteResult written = saver.save(trackedSession(video), true, "t");
    ASSERT_TRUE(written.ok()) << written.message();
    // The path is that of the file really written, so it must be asked for after the save and not
    // worked out from the video.
    EXPECT_EQ(saver.path(), sessionPathIn(dir.file("user/sessions"), video));
    EXPECT_TRUE(readSessionFile(saver.path(), {64, 48}, 40).ok());
    EXPECT_TRUE(std::filesystem::exists(sessionBackgroundPath(saver.path())));
    // Found again on the next load, since nothing readable lies beside the video.
    std::filesystem::remove(sessionPathBeside(video));
    EXPECT_EQ(findSessionFile(video, dir.file("user/sessions")), saver.path());
}

TEST(SessionSaver, AFolderOfFramesKeepsItsSessionInsideWhereTheFramesDoNotSeeIt) {
    TempDir dir;
    const std::string folder = dir.file("frames");
    const std::string fallback = dir.file("user/sessions");
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            cv::imwrite(folder + "/f" + std::to_string(i) + ".png", cv::Mat(48, 64, CV_8UC1, cv::Scalar(9))));

    // Named with a trailing separator, as a dropped folder may be.
    SessionSaver saver;
    saver.start(folder + "/", fallback);
    ASSERT_TRUE(saver.save(trackedSession(folder), true, "t").ok());
    EXPECT_EQ(std::filesystem::path(saver.path()).parent_path(), std::filesystem::path(folder));
    EXPECT_TRUE(readSessionFile(saver.path(), {64, 48}, 40).ok());
    // Asked without the trailing separator, the search still finds the session saved with it: both
    // spellings stand for one folder.
    EXPECT_EQ(findSessionFile(folder, fallback), saver.path());
    // The background PNG kept with the session has the frames' size, yet is no frame.
    ASSERT_TRUE(std::filesystem::exists(sessionBackgroundPath(saver.path())));
    ImageFolderSource frames;
    ASSERT_TRUE(frames.open(folder).ok());
    EXPECT_EQ(frames.frameCount(), 3);

    // A folder that cannot be written keeps its session in the fallback folder under its own name.
    std::filesystem::remove(saver.path());
    // A directory with the session's name blocks the write, the same trick as for a video file.
    std::filesystem::create_directory(saver.path());
    SessionSaver blocked;
    blocked.start(folder + "/", fallback);
    ASSERT_TRUE(blocked.save(trackedSession(folder), true, "t").ok());
    EXPECT_EQ(blocked.path(), sessionPathIn(fallback, folder));
    // Searching backwards from position 0 is a test for a prefix. A path that ends in a separator
    // has an empty last part, so the separator must go before the name is formed.
    EXPECT_EQ(std::filesystem::path(blocked.path()).filename().string().rfind("frames-", 0), 0u);
    EXPECT_EQ(findSessionFile(folder + "/", fallback), blocked.path());
}

TEST(SessionSaver, ReportsAFailureWhenNoFolderCanBeWritten) {
    TempDir dir;
    const std::string video = dir.file("fish.avi");
    std::filesystem::create_directory(sessionPathBeside(video));
    // The temporary stream closes at the end of this statement, so "user" is a plain file before
    // the saver starts, and no folder can be created beneath it.
    std::ofstream(dir.file("user")) << "a file where the folder should be";
    SessionSaver saver;
    saver.start(video, dir.file("user/sessions"));
    EXPECT_FALSE(saver.save(trackedSession(video), true, "t").ok());
}

}  // namespace
}  // namespace velkor
