/*
 * Tests saving and loading of sessions with one or several arenas. A session becomes a snapshot,
 * the snapshot becomes text, and the parsed text must give back the same arenas and write the same
 * text again. kOneArenaFile fixes the one-arena layout byte for byte, so files in that layout stay
 * readable and unchanged. The last test damages the text of three arenas and expects a refusal,
 * from the parser for broken structure and from readSessionFile for values that do not fit the
 * video.
 */
#include <string>

#include <gtest/gtest.h>

#include "results/atomic_file.h"
#include "results/session_file.h"
#include "support/test_video.h"

namespace velkor {
namespace {

// A session file of one arena as it has always been written.
const std::string kOneArenaFile =
    "Velkor session 1\t2026-12-13 20:15:04\n"
    "video\tfish.avi\n"
    "frame_size\t64\t48\n"
    "frames\t4\n"
    "background\t0\n"
    "boxarea\t0\t0\t64\t48\t1\n"
    "aquabox\t4\t5\t50\t30\n"
    "real_size\t120\t80\n"
    "refpoint\t30\t20\t1\n"
    "calibration\t123\t17\n"
    "roi\t5\t6\t10\t12\t10\t12\t20\t24\t1\t30\n"
    "jump\t2\n"
    "flagged\t2\n"
    "head_marked\t0\t1\t3\n"
    "tail_marked\t0\t1\n"
    "head\t0\t10\t20\n"
    "head\t1\t11\t20\n"
    "tail\t0\t5\t22\n"
    "end\n";

// A 4-frame 64 x 48 video with three arenas that differ in every saved field.
TrackingSession threeArenas() {
    TrackingSession s;
    s.video.filename_nopath = "plate.avi";
    s.video.width0 = 64;
    s.video.height0 = 48;
    s.video.num_frames = 4;
    s.arenas.resize(3);
    for (int n = 0; n < 3; ++n) {
        Arena& a = s.arenas[static_cast<std::size_t>(n)];
        a.aquarium.boxarea = cv::Rect(0, 0, 64, 48);
        // Boxes 20 wide at x = 0, 20 and 40 end at 60, inside the 64-pixel frame. The third one is
        // written as "aquabox 40 4 20 22" with tabs, the line that BadArenaSectionsAreRefused
        // replaces, so changing these numbers means changing that text too.
        a.aquarium.aquabox = cv::Rect(20 * n, 4, 20, 20 + n);
        a.aquarium.box_area_set = true;
        a.aquarium.boxarea_realsize = {10 + n, 12 + n};
        a.aquarium.refpoint = {20 * n + 3, 9};
        // The middle arena has coordinates but its flag is off, so the flag has to be saved apart
        // from the point.
        a.aquarium.reference_point_set = n != 1;
        a.calibration.size_fish = 40 + n;
        a.calibration.bin_threshold = 5 + n;
        a.shape = n == 0 ? ArenaShape::Rectangle : ArenaShape::Circle;
        a.results = TrackResults::empty(4);
        for (int f = 0; f < 4; ++f) {
            a.results.heads[f] = {20 * n + f, 10 + n};
            a.results.tails[f] = {20 * n + f, 15 + n};
        }
        // Frame 3 has a marked head without a marked tail, which shows that the two sets are kept
        // apart.
        a.results.head_marked = {0, 1, 2, 3};
        a.results.tail_marked = {0, 1, 2};
        a.results.suspecious_frame = {3 - n};
        a.results.jump_frame = {3 - n, 1};
    }
    // Overrides the rectangle set in the loop, so the first arena has a shape to save as well. A
    // rectangle needs no shape line, as kOneArenaFile shows.
    s.arenas[0].shape = ArenaShape::Circle;
    return s;
}

// Compares field by field so that a failure names the field, and the trace adds the arena,
// numbered from 1 as in the file.
void expectSameArena(const Arena& a, const Arena& b, int n) {
    SCOPED_TRACE("arena " + std::to_string(n + 1));
    EXPECT_EQ(a.aquarium.boxarea, b.aquarium.boxarea);
    EXPECT_EQ(a.aquarium.aquabox, b.aquarium.aquabox);
    EXPECT_EQ(a.aquarium.box_area_set, b.aquarium.box_area_set);
    EXPECT_EQ(a.aquarium.boxarea_realsize, b.aquarium.boxarea_realsize);
    EXPECT_EQ(a.aquarium.refpoint, b.aquarium.refpoint);
    EXPECT_EQ(a.aquarium.reference_point_set, b.aquarium.reference_point_set);
    EXPECT_EQ(a.calibration.size_fish, b.calibration.size_fish);
    EXPECT_EQ(a.calibration.bin_threshold, b.calibration.bin_threshold);
    EXPECT_EQ(a.shape, b.shape);
    EXPECT_EQ(a.results, b.results);
}

TEST(SessionArenas, EveryArenaWithItsResultsRoundTrips) {
    const TrackingSession s = threeArenas();
    const std::string text = sessionText(snapshotOf(s));
    const SessionRead read = parseSessionText(text);
    ASSERT_TRUE(read.ok()) << static_cast<int>(read.status) << " line " << read.bad_line;
    const std::vector<Arena> arenas = sessionArenas(read.snapshot);
    ASSERT_EQ(arenas.size(), 3u);
    for (int n = 0; n < 3; ++n) expectSameArena(arenas[std::size_t(n)], s.arenas[std::size_t(n)], n);
    // Writing the parsed snapshot again also covers what expectSameArena does not look at, such as
    // the video details and the saving time.
    EXPECT_EQ(sessionText(read.snapshot), text);
}

TEST(SessionArenas, AFileOfOneArenaStaysAsItWasAndReadsAsOne) {
    const SessionRead read = parseSessionText(kOneArenaFile);
    ASSERT_TRUE(read.ok()) << static_cast<int>(read.status) << " line " << read.bad_line;
    const std::vector<Arena> arenas = sessionArenas(read.snapshot);
    ASSERT_EQ(arenas.size(), 1u);
    EXPECT_EQ(arenas[0].aquarium.aquabox, cv::Rect(4, 5, 50, 30));
    // The file has no shape line, so this is the default a reader must fall back on.
    EXPECT_EQ(arenas[0].shape, ArenaShape::Rectangle);
    EXPECT_EQ(arenas[0].results.headAt(1), cv::Point(11, 20));
    EXPECT_EQ(arenas[0].results.suspecious_frame, std::vector<int>{2});
    EXPECT_EQ(sessionText(read.snapshot), kOneArenaFile);

    // A session of one rectangular arena writes the same lines.
    TrackingSession s;
    s.video.filename_nopath = "fish.avi";
    s.video.width0 = 64;
    s.video.height0 = 48;
    s.video.num_frames = 4;
    s.arenas = arenas;
    s.rois.ROIs = {cv::Rect(5, 6, 10, 12)};
    s.rois.ROI_realsize = {cv::Rect(10, 12, 20, 24)};
    s.rois.ROI_targetline = {1};
    s.rois.ROI_targetangle = {30.0};
    SessionSnapshot again = snapshotOf(s);
    // The first line of the file holds the saving time, so it is set to the text's own value
    // before the comparison.
    again.saved_at = "2026-12-13 20:15:04";
    EXPECT_EQ(sessionText(again), kOneArenaFile);
}

TEST(SessionArenas, BadArenaSectionsAreRefused) {
    const std::string good = sessionText(snapshotOf(threeArenas()));
    // Changes the first match only. from has to occur in the text: otherwise find returns npos and
    // replace throws std::out_of_range, so a change of the file format shows up here instead of
    // leaving the text undamaged.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        SessionReadStatus status;
    };
    // Arena numbers must follow one another, so 3 where 2 is due is a bad line. The last case
    // drops everything from the final head line on, including the closing end line, and that is
    // told apart as CutShort.
    const Case cases[] = {
        {"an arena skipped", replaced("arena\t2\n", "arena\t3\n"), SessionReadStatus::BadLine},
        {"an arena without a number", replaced("arena\t2\n", "arena\n"), SessionReadStatus::BadLine},
        {"an unknown shape", replaced("shape\tcircle\n", "shape\tsquare\n"), SessionReadStatus::BadLine},
        {"cut inside the last arena", good.substr(0, good.rfind("head\t")), SessionReadStatus::CutShort},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSessionText(c.text).status, c.status) << c.what;

    // A later arena's box or frames must fit the video as the first one's must.
    testing::TempDir dir;
    // Both changes are well formed but impossible for this video: frame 9 of a video with 4
    // frames, and a box from x = 50 with width 20 that ends at 70 in a frame 64 wide. Refusing
    // them takes the frame size and count passed to readSessionFile.
    for (const std::string& damaged : {replaced("arena\t3\n", "arena\t3\nhead\t9\t1\t1\n"),
                                       replaced("aquabox\t40\t4\t20\t22\n", "aquabox\t50\t4\t20\t22\n")}) {
        const std::string path = dir.file("plate.avi.velkor-session");
        ASSERT_TRUE(writeFileChecked(path, damaged).ok());
        EXPECT_EQ(readSessionFile(path, cv::Size(64, 48), 4).status, SessionReadStatus::OutOfFrame);
    }
    // The undamaged text passes with the same size and frame count, so the refusals above come
    // from the damage alone.
    const std::string path = dir.file("good.velkor-session");
    ASSERT_TRUE(writeFileChecked(path, good).ok());
    EXPECT_TRUE(readSessionFile(path, cv::Size(64, 48), 4).ok());
}

}  // namespace
}  // namespace velkor
