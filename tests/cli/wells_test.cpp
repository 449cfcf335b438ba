#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "cli/run_velkor_track.h"
#include "cli/track_options.h"
#include "cli/track_video.h"
#include "support/test_video.h"
#include "synth/real_plate_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
namespace fs = std::filesystem;

bool writeGreyVideo(const std::string& path, int frames) {
    cv::VideoWriter out(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, {480, 360}, true);
    if (!out.isOpened()) return false;
    const cv::Mat grey(360, 480, CV_8UC3, cv::Scalar::all(128));
    for (int i = 0; i < frames; ++i) out.write(grey);
    return true;
}

std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

std::string arenaResult(const std::string& folder, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "/plate.avi_arena%02d_tracking.txt", n);
    return folder + name;
}

// The wells are found on the plate's background where the generator put them, written as an
// arenas file, and that file tracks the plate exactly as the run that found them. The empty plate
// is given as the background: in a clip this short a resting larva would stay in a built one.
TEST(Wells, AutoFindsThePlatesWellsAndItsFileTracksTheSame) {
    TempDir dir;
    const RealPlateOptions o = smallRealPlate();
    RealPlate plan;
    ASSERT_TRUE(writeRealPlateVideo(dir.file("plate.avi"), o, &plan));
    ASSERT_TRUE(cv::imwrite(dir.file("empty.png"), emptyRealPlateGrey(o, plan)));
    const std::string plate = dir.file("plate.avi") + " --background " + dir.file("empty.png");
    const auto found = runVelkorTrack(
        dir, plate + " --wells auto --out " + dir.file("found") + " --suspicious " + dir.file("lost.txt"));
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("plate.avi: 6 wells found (2 x 3, round, tilt "), std::string::npos)
        << found.out;

    std::vector<cv::Rect> wells;
    ASSERT_TRUE(cli::parseArenasText(readFile(dir.file("found/plate.avi_wells.txt")), wells).ok());
    ASSERT_EQ(wells.size(), plan.wells.size());
    for (std::size_t n = 0; n < wells.size(); ++n) {
        const cv::Point2d centre(wells[n].x + wells[n].width / 2.0, wells[n].y + wells[n].height / 2.0);
        EXPECT_LE(cv::norm(centre - plan.wells[n].centre), 3.0) << "well " << n + 1;
    }
    // The empty well is named once, and none of its frames are listed.
    const std::string lost = readFile(dir.file("lost.txt"));
    EXPECT_EQ(lost.substr(0, lost.find('\n') + 1), "# arena 5: no fish found\n");
    EXPECT_EQ(lost.find('#', 1), std::string::npos) << lost;
    EXPECT_EQ(lost.find(",5\n"), std::string::npos) << lost;

    const auto again = runVelkorTrack(dir, plate + " --arenas " + dir.file("found/plate.avi_wells.txt") +
                                               " --arena-shape circle --quiet --out " + dir.file("again"));
    ASSERT_EQ(again.status, 0) << again.err;
    for (int n = 1; n <= 6; ++n) {
        const std::string first = readFile(arenaResult(dir.file("found"), n));
        EXPECT_FALSE(first.empty()) << "arena " << n;
        EXPECT_EQ(first, readFile(arenaResult(dir.file("again"), n))) << "arena " << n;
    }
    EXPECT_EQ(readFile(dir.file("found/plate.avi_arenas.csv")),
              readFile(dir.file("again/plate.avi_arenas.csv")));
}

// On a compressed plate whose calibration frame shows many larvae lying against the wall, those
// wells' noise can stand out more than their larva; their count is no fish's and must not make the
// plate's size. Every occupied well keeps its larva and only the empty one is reported empty.
TEST(Wells, LarvaeAgainstTheWallInTheCalibrationFrameDoNotSpoilThePlatesSize) {
    TempDir dir;
    RealPlateOptions o = realPlate24();
    o.frames = 30;
    RealPlate plan;
    ASSERT_TRUE(writeRealPlateVideo(dir.file("plate.avi"), o, &plan));
    const auto run = runVelkorTrack(
        dir, dir.file("plate.avi") + " --wells auto --arena-shape circle --out " + dir.file("out"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(1 with no fish found)"), std::string::npos) << run.out;
    std::istringstream table(readFile(dir.file("out/plate.avi_arenas.csv")));
    std::string line;
    std::getline(table, line);
    std::vector<int> right(plan.wells.size(), 0);
    int arena = 0, frame = 0, hx = 0, hy = 0, tx = 0, ty = 0, lost = 0;
    char c = 0;
    while (table >> arena >> c >> frame >> c >> hx >> c >> hy >> c >> tx >> c >> ty >> c >> lost) {
        const std::size_t n = static_cast<std::size_t>(arena - 1);
        ASSERT_LT(n, plan.wells.size());
        if (!plan.wells[n].occupied) continue;
        const cv::Point2d head = plan.truth[n][static_cast<std::size_t>(frame)].head;
        right[n] += !lost && cv::norm(cv::Point2d(hx, hy) - head) <= std::min(5.0, plan.wells[n].length / 4);
    }
    for (std::size_t n = 0; n < plan.wells.size(); ++n) {
        if (plan.wells[n].occupied) {
            EXPECT_GE(right[n], 27) << "well " << n + 1;
        }
    }
}

// Wrong uses of --wells are refused before anything runs, and a plate whose wells cannot be found
// fails; either way nothing is written.
TEST(Wells, RefusalsAndPlatesWithoutCleanWellsWriteNothing) {
    TempDir dir;
    ASSERT_TRUE(writeRealPlateVideo(dir.file("plate.avi"), smallRealPlate()));
    ASSERT_TRUE(writeGreyVideo(dir.file("grey.avi"), 30));
    testing::writeTextFile(dir.file("cells.txt"), "0,0,100,100\n");
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"plate.avi --wells manual", 2, "--wells needs auto"},
        {"plate.avi --wells", 2, "--wells needs auto"},
        {"plate.avi --wells auto --arenas " + dir.file("cells.txt"), 2,
         "--wells auto and --arenas exclude each other"},
        {"grey.avi --wells auto", 1, "no clean set of wells found in " + dir.file("grey.avi") + ": "},
        // The hint is heeded: a 2 x 3 plate is not the 3 x 5 plate asked for.
        {"plate.avi --wells auto --grid 3x5", 1, "no clean set of wells found in " + dir.file("plate.avi")},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.file("out"));
        const auto run = runVelkorTrack(dir, dir.file(c.args) + " --quiet --out " + dir.file("out") +
                                                 " --suspicious " + dir.file("lost.txt"));
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_EQ(filesUnder(dir.file("out")), std::vector<std::string>()) << c.args;
        EXPECT_FALSE(fs::exists(dir.file("lost.txt"))) << c.args;
    }
}

// With several arenas each lost frame is a frame,arena line, by frame then arena; an empty arena is
// named once and its frames (all of them) are left out.
TEST(Wells, SuspiciousFileOfSeveralArenas) {
    const struct {
        std::vector<std::vector<int>> lost;  // per arena, in the order flagged
        std::vector<int> empty;
        std::string text;
    } cases[] = {
        {{{7, 2, 7}, {2}, {0, 1, 2, 3}}, {2}, "# arena 3: no fish found\n2,1\n2,2\n7,1\n"},
        {{{0, 1}, {5}, {0, 1}}, {2, 0}, "# arena 1: no fish found\n# arena 3: no fish found\n5,2\n"},
        {{{}, {}}, {}, ""},
        {{{3}, {1}}, {}, "1,2\n3,1\n"},
    };
    for (const auto& c : cases) {
        std::vector<Arena> arenas(c.lost.size());
        for (std::size_t n = 0; n < arenas.size(); ++n) arenas[n].results.suspecious_frame = c.lost[n];
        EXPECT_EQ(cli::arenasSuspiciousText(arenas, c.empty), c.text);
    }
}

}  // namespace
}  // namespace velkor
