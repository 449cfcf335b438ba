/*
 * Runs the command-line tool on a short generated fish video and checks the measures tables,
 * summaries and pictures it leaves. The fixture writes a fresh video into a temporary folder for
 * each test; the tests then start the tool with different targets and read back its exit status,
 * error text and files. Output folders are created first, because the tool refuses a missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "analysis/measures.h"
#include "cli/run_velkor_track.h"
#include "support/test_video.h"
#include "synth/fish_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
namespace fs = std::filesystem;

// Counts line feeds, so a last line without one would not be counted.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct AnalysisRun : ::testing::Test {
    TempDir dir;
    std::string video;
    void SetUp() override {
        FishVideoOptions o;
        o.width = 240;
        o.height = 180;
        o.frames = 24;
        video = dir.file("fish.avi");
        // A fatal failure here keeps the test body from running without a video.
        ASSERT_TRUE(writeFishVideo(video, o));
    }
};

TEST_F(AnalysisRun, MeasuresFileGetsItsSummaryBesideItAndPicturesGoToTheFolder) {
    fs::create_directories(dir.file("pics"));
    // The summary's name comes from this one, with _measures replaced by _summary.
    const std::string table = dir.file("run_measures.csv");
    const auto out = runVelkorTrack(dir, video + " --quiet --aquarium 10,10,220,160 --measures " + table +
                                             " --pictures " + dir.file("pics"));
    ASSERT_EQ(out.status, 0) << out.err;

    const std::string frames = readFile(table);
    EXPECT_EQ(lines(frames), 24 + 1);  // header and one line per frame of the video
    // One carriage return per line: the table ends its lines with CR LF.
    EXPECT_EQ(static_cast<int>(std::count(frames.begin(), frames.end(), '\r')), 25);
    const std::string summary = readFile(dir.file("run_summary.csv"));
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(summary.rfind(summaryCsvHeader(0), 0), 0u);
    EXPECT_EQ(lines(summary), 2);
    // The header string includes its own line end, so the video's row starts right at its length;
    // "fish.avi,24," is 12 characters long.
    EXPECT_EQ(summary.substr(summaryCsvHeader(0).size(), 12), "fish.avi,24,");

    const cv::Mat trajectory = cv::imread(dir.file("pics/fish.avi_trajectory.png"));
    const cv::Mat heatmap = cv::imread(dir.file("pics/fish.avi_heatmap.png"));
    ASSERT_FALSE(trajectory.empty());
    ASSERT_FALSE(heatmap.empty());
    // The trajectory is drawn on the whole 240 x 180 frame, not on the 220 x 160 aquarium.
    EXPECT_EQ(trajectory.size(), cv::Size(240, 180));
    EXPECT_GE(heatmap.rows, 160);  // the aquarium's size, with the colour scale beside it
}

TEST_F(AnalysisRun, MeasuresFolderTakesTheVideosName) {
    fs::create_directories(dir.file("m"));
    const auto out = runVelkorTrack(dir, video + " --quiet --measures " + dir.file("m"));
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(lines(readFile(dir.file("m/fish.avi_measures.csv"))), 25);
    EXPECT_EQ(lines(readFile(dir.file("m/fish.avi_summary.csv"))), 2);
}

TEST_F(AnalysisRun, UnusableTargetsAreRefusedBeforeAnyWork) {
    // Two videos cannot share one measures file, so the second case needs a folder; in the third
    // the option is the last word and has no value.
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {video + " --pictures " + dir.file("missing"), "--pictures needs an existing folder"},
        {video + " " + video + " --measures " + dir.file("one.csv"), "--measures must be an existing folder"},
        {video + " --measures", "--measures needs a file or folder name"},
    };
    for (const auto& c : cases) {
        const auto out = runVelkorTrack(dir, c.args);
        EXPECT_EQ(out.status, 2) << c.args;
        EXPECT_NE(out.err.find(c.says), std::string::npos) << out.err;
        // A tracking file beside the video would show that the work had begun before the refusal.
        EXPECT_FALSE(fs::exists(dir.file("fish.avi_tracking.txt"))) << c.args;
    }
}

}  // namespace
}  // namespace velkor
