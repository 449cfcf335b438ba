#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_velkor_track.h"
#include "support/recorded_clip.h"
#include "support/test_video.h"
#include "synth/resting_fish_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) out.push_back(f);
    return out;
}

// The value of a column of a one-row summary table.
std::string summaryValue(const std::string& table, const std::string& column) {
    const std::size_t end = table.find("\r\n");
    const std::vector<std::string> header = fields(table.substr(0, end));
    const std::vector<std::string> row = fields(table.substr(end + 2, table.find("\r\n", end + 2) - end - 2));
    for (std::size_t i = 0; i < header.size() && i < row.size(); ++i)
        if (header[i] == column) return row[i];
    return "";
}

// The recorded larva rests for about its first 1.2 s, its head shaking by about a pixel per frame.
// Still time is judged against that shaking, so it is the rest, whatever size the dish is typed as.
TEST(StillFish, TheRecordedLarvaIsStillForItsRestAtAnyTypedSize) {
    const std::string clip = testing::recordedClip("larva-dish.mp4");
    if (clip.empty()) GTEST_SKIP() << "larva-dish.mp4 is not in the shared data folder";
    TempDir dir;
    for (int mm : {20, 40, 80}) {
        const std::string measures = dir.file("larva" + std::to_string(mm) + ".csv");
        const std::string size = std::to_string(mm) + "," + std::to_string(mm);
        const auto run = runVelkorTrack(
            dir, clip + " --quiet --aquarium 53,25,971,986 --real-size " + size + " --measures " + measures);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string summary = readFile(dir.file("larva" + std::to_string(mm) + "_summary.csv"));
        const double still_s = std::stod(summaryValue(summary, "still_s"));
        EXPECT_GE(still_s, 1.0) << mm << " mm";
        EXPECT_LE(still_s, 1.4) << mm << " mm";
        EXPECT_EQ(summaryValue(summary, "freezing_episodes"), "0") << mm << " mm";
        RecordProperty("still_s_at_" + std::to_string(mm) + "_mm", std::to_string(still_s));
    }
}

// A fish that never leaves its place is held by any background made of the clip's frames; the
// run says where and over which frames, also when quiet.
TEST(StillFish, AFishThatNeverMovesIsNamedWithItsPlaceAndFrames) {
    TempDir dir;
    RestingFishOptions o;
    o.rest_fraction = 1.0;
    o.frames = 60;
    ASSERT_TRUE(writeRestingFishVideo(dir.file("still.avi"), o));
    const auto run = runVelkorTrack(dir, dir.file("still.avi") + " --quiet");
    EXPECT_NE(run.err.find("velkor-track: still.avi: warning: a fish never leaves x "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" in frames 0-59: the background holds it there"), std::string::npos) << run.err;
    const auto told = runVelkorTrack(dir, dir.file("still.avi"));
    EXPECT_NE(told.out.find("still.avi: background: median of 30 frames (0-59)"), std::string::npos)
        << told.out;
    EXPECT_NE(told.out.find("a fish never leaves x "), std::string::npos) << told.out;

    // A fish that swims off in the end is taken out of the background without a word.
    o.rest_fraction = 0.9;
    ASSERT_TRUE(writeRestingFishVideo(dir.file("rests.avi"), o));
    const auto rests = runVelkorTrack(dir, dir.file("rests.avi") + " --quiet");
    EXPECT_EQ(rests.status, 0) << rests.err;
    EXPECT_EQ(rests.err.find("never leaves"), std::string::npos) << rests.err;
}

}  // namespace
}  // namespace velkor
