/*
 * Tracks a generated plate of wells through the command-line tool, with the arenas given in three
 * ways: a grid, a text file of rectangles and a settings file. The resulting tables must be
 * identical, and the heads in them are compared with the positions the generator drew. A second
 * test feeds malformed arenas text to the parser directly and then through the tool. Wells are
 * numbered from 0 in the code and from 1 in the tool's files and messages, so the two differ by
 * one throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_velkor_track.h"
#include "cli/track_options.h"
#include "results/settings_file.h"
#include "support/test_video.h"
#include "synth/plate_video.h"
#include "workset/arena_layout.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
namespace fs = std::filesystem;

// One line of the arenas table; the tail is left out because the tests compare heads only.
struct Row {
    int arena, frame;
    cv::Point head;
    bool lost;
};

// Reads the arenas table in file order. The first line is dropped as the header, and c swallows
// each comma between the numbers.
std::vector<Row> arenaRows(const std::string& csv) {
    std::vector<Row> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        Row r{};
        int tail_x, tail_y, lost;
        char c;
        std::istringstream fields(line);
        fields >> r.arena >> c >> r.frame >> c >> r.head.x >> c >> r.head.y >> c >> tail_x >> c >> tail_y >>
            c >> lost;
        r.lost = lost != 0;
        rows.push_back(r);
    }
    return rows;
}

// A 2 x 3 plate of round wells, one of them empty, tracked in one pass: a grid over the plate and
// an arenas file of the same cells give the same heads, each near its own fish and inside its own
// well, and the empty well is reported and flagged in every frame.
TEST(Arenas, GridAndArenasFileTrackEveryWellOfAPlate) {
    TempDir dir;
    PlateVideoOptions o;
    o.frames = 40;
    o.round_wells = true;
    // Index 4 is the tool's arena 5, the middle well of the second row.
    o.empty_wells = {4};
    PlateVideo plan;
    // plan receives the wells' rectangles and the true poses, which everything below is compared
    // with.
    ASSERT_TRUE(writePlateVideo(dir.file("plate.avi"), o, &plan));
    {
        // The inner scope closes the stream, so the file is complete on disk before the tool reads
        // it. The comment, the blank line and the space after the second comma are there for the
        // parser to accept.
        std::ofstream arenas(dir.file("wells.txt"));
        arenas << "# the six wells, row by row\n\n";
        for (const cv::Rect& w : plan.wells)
            arenas << w.x << "," << w.y << ", " << w.width << "," << w.height << "\n";
    }
    fs::create_directories(dir.file("measures"));
    const auto grid =
        runVelkorTrack(dir, dir.file("plate.avi") + " --grid 2x3 --arena-shape circle --out " +
                                dir.file("grid") + " --suspicious " + dir.file("lost.txt") + " --measures " +
                                dir.file("measures") + " --pictures " + dir.file("measures") + " --bin 0.5");
    ASSERT_EQ(grid.status, 0) << grid.err;
    // An empty well is a message, not a failure: the exit status above is still 0.
    EXPECT_NE(grid.err.find("arena 5: no fish found"), std::string::npos) << grid.err;
    const auto file = runVelkorTrack(dir, dir.file("plate.avi") + " --arenas " + dir.file("wells.txt") +
                                              " --arena-shape circle --quiet --out " + dir.file("file"));
    ASSERT_EQ(file.status, 0) << file.err;
    // The window's settings file with the same arenas sets them up too.
    {
        // No video is opened here; the frame size is worked out from the plate's columns, rows and
        // cell size, and must equal that of plate.avi for the settings to fit.
        TrackingSession s;
        s.video.width0 = o.cols * o.cell;
        s.video.height0 = o.rows * o.cell;
        s.video.filename_nopath = "plate.avi";
        s.arena().aquarium.boxarea = cv::Rect(0, 0, s.video.width0, s.video.height0);
        // The session's single arena serves as the pattern for the six, so its boxarea has to be
        // set before this line.
        s.arenas = arenasFor(plan.wells, ArenaShape::Circle, s.arena(), 0);
        SettingsChoice choice;
        choice.boxarea_width = choice.boxarea_height = "10";
        choice.fish_size = false;  // each arena calibrated on its own, as with the other two
        testing::writeTextFile(dir.file("settings.txt"), settingsFileText(s.video, s.arenas, s.rois, choice));
    }
    const auto settings =
        runVelkorTrack(dir, dir.file("plate.avi") + " --settings " + dir.file("settings.txt") +
                                " --quiet --out " + dir.file("settings"));
    ASSERT_EQ(settings.status, 0) << settings.err;
    // Comparing the whole text shows that the arenas survive the way through the settings file
    // exactly; a shift of one pixel in a head would fail here.
    EXPECT_EQ(readFile(dir.file("settings/plate.avi_arenas.csv")),
              readFile(dir.file("file/plate.avi_arenas.csv")));

    // Each arena's measures, the summary with a row per arena, the activity of half-second bins
    // (40 frames at 30 fps: two bins) and the plate picture.
    for (const char* name : {"plate.avi_arena01_measures.csv", "plate.avi_arena06_measures.csv",
                             "plate.avi_summary.csv", "plate.avi_activity.csv", "plate.avi_plate.png"})
        EXPECT_TRUE(fs::exists(dir.file(std::string("measures/") + name))) << name;
    const std::string activity = readFile(dir.file("measures/plate.avi_activity.csv"));
    EXPECT_EQ(activity.substr(0, activity.find('\r')),
              "arena,bin_start_s,distance_mm,active_s,lost_frames,sleep_s,sleep_bouts");
    // A header and three rows for each of the six arenas make 19 lines.
    EXPECT_EQ(std::count(activity.begin(), activity.end(), '\n'), 1 + 6 * 3);

    const std::string table = readFile(dir.file("grid/plate.avi_arenas.csv"));
    // The grid's cells have to match the wells' own rectangles for these two tables to be equal.
    EXPECT_EQ(table, readFile(dir.file("file/plate.avi_arenas.csv")));
    // This table ends its lines with a bare line feed, unlike the activity file above, so the cut
    // is at the line feed and a carriage return would fail the comparison.
    EXPECT_EQ(table.substr(0, table.find('\n')), "arena,frame,head_x,head_y,tail_x,tail_y,lost");
    const std::vector<Row> rows = arenaRows(table);
    ASSERT_EQ(rows.size(), 6u * 40u);
    // The wells are rebuilt as arenas because insideArena needs the round shape, not just the
    // rectangle.
    const std::vector<Arena> wells = arenasFor(plan.wells, ArenaShape::Circle, Arena{}, 40);
    for (const Row& r : rows) {
        // An arena number of 0 would wrap to a huge index here, which the next line stops before
        // wells or truth is read.
        const std::size_t n = static_cast<std::size_t>(r.arena - 1);
        ASSERT_LT(n, 6u);
        // Both directions are checked: the empty well is lost in every frame, and the other five
        // in none.
        EXPECT_EQ(r.lost, n == 4) << "arena " << r.arena << " frame " << r.frame;
        if (n == 4) continue;
        EXPECT_TRUE(insideArena(wells[n], r.head)) << "arena " << r.arena << " frame " << r.frame;
        const FishPose& truth = plan.truth[n].truth[static_cast<std::size_t>(r.frame)];
        // The allowed error grows with the fish: one drawn 40 pixels from head to tail may have
        // its head found up to 10 pixels away. A swap of head and tail is therefore caught.
        EXPECT_LE(cv::norm(cv::Point2d(r.head) - truth.head), cv::norm(truth.head - truth.tail) / 4)
            << "arena " << r.arena << " frame " << r.frame;
    }
    // Each arena's own result file, its aquarium line the arena's rectangle.
    for (int n = 1; n <= 6; ++n) {
        char name[64];
        // Arena numbers are padded to two digits, as in arena01.
        std::snprintf(name, sizeof name, "grid/plate.avi_arena%02d_tracking.txt", n);
        const std::string result = readFile(dir.file(name));
        const cv::Rect& w = plan.wells[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(result.substr(0, result.find('\r')),
                  "Aquarium(xywh):\t" + std::to_string(w.x) + "\t" + std::to_string(w.y) + "\t" +
                      std::to_string(w.width) + "\t" + std::to_string(w.height))
            << name;
        // The aquarium line and one line for each of the 40 frames.
        EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 41) << name;
    }
    // The empty well is named once instead of by each of its frames.
    const std::string lost = readFile(dir.file("lost.txt"));
    EXPECT_EQ(lost.substr(0, lost.find('\n') + 1), "# arena 5: no fish found\n");
    // A list line ending in ,5 would be a single frame of the empty well.
    EXPECT_EQ(lost.find(",5\n"), std::string::npos) << lost;
}

TEST(Arenas, ABadArenasFileIsRefusedWithItsLineAndNothingRuns) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0,0,50,50\n# fine\n50,0,50\n", "line 3 is not X,Y,W,H"},
        {"0,0,50,50\n10,x,5,5\n", "line 2 is not X,Y,W,H"},
        {"0,0,0,50\n", "line 1 is not X,Y,W,H"},
        {"# nothing\n\n", "no arena in it"},
    };
    for (const auto& c : cases) {
        std::vector<cv::Rect> rects;
        const cli::Outcome parsed = cli::parseArenasText(c.text, rects);
        EXPECT_EQ(parsed.failure, cli::Failure::Options) << c.text;
        EXPECT_NE(parsed.message.find(c.message), std::string::npos) << parsed.message;
    }
    TempDir dir;
    testing::writeTextFile(dir.file("bad.txt"), cases[0].text);
    // none.avi is never created, so status 2 with the arenas message shows that the arenas file is
    // judged before the video is opened.
    const auto run = runVelkorTrack(dir, dir.file("none.avi") + " --arenas " + dir.file("bad.txt"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("line 3 is not X,Y,W,H"), std::string::npos) << run.err;
    const auto both =
        runVelkorTrack(dir, dir.file("none.avi") + " --arenas " + dir.file("bad.txt") + " --grid 2x2");
    EXPECT_EQ(both.status, 2);
}

}  // namespace
}  // namespace velkor
