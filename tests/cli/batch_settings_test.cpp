/*
 * Checks batch runs of the command-line tool against the library used the way the window uses it.
 * windowSetUp builds a session, settingsOf turns it into a settings file for the tool, and
 * windowFiles tracks the same session in-process to get the texts expected from the tool, byte for
 * byte. Further tests cover options that override the settings, settings that do not fit, and an
 * interrupt sent to a running batch. The expected files match only while both sides use the same
 * aquarium, threshold, fish size and background frames.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/run_velkor_track.h"
#include "results/result_export.h"
#include "results/roi_analysis.h"
#include "results/settings_file.h"
#include "setup/background_model.h"
#include "setup/millimetre_scale.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "tracking/tracking.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
using testing::ToolOutput;
namespace fs = std::filesystem;

// 140 x 104 pixels stand for 70 x 52 millimetres, so one millimetre is two pixels in both
// directions.
const cv::Rect kAquarium(10, 8, 140, 104);
const cv::Point kRealSize(70, 52);
const int kThreshold = 30;

// A set-up as the window holds it after drawing the aquarium, typing its size, confirming a
// calibration and typing two ROIs; ROI pixels follow from millimetres as for typed ROIs.
TrackingSession windowSetUp(const std::string& video, int fish_size) {
    TrackingSession s;
    auto cap = std::make_shared<VideoSource>();
    EXPECT_TRUE(cap->openVideo(video).ok());
    s.resetForVideo(cap, video);
    s.arena().aquarium.aquabox = kAquarium;
    s.arena().aquarium.boxarea_realsize = kRealSize;
    s.arena().calibration.size_fish = fish_size;
    s.arena().calibration.max_fish = 200;
    // One above the threshold of 30: counting is strict, so 31 is the smallest difference a
    // counted pixel can have.
    s.arena().calibration.min_fish = 31;
    s.arena().calibration.ave_fish = 97.53;
    s.arena().calibration.bin_threshold = kThreshold;
    // The rectangles overlap from 30 to 35 mm across, so a fish can be in both ROIs at once; the
    // second one reaches the right wall at 70 mm.
    const cv::Rect mm[] = {cv::Rect(0, 0, 35, 52), cv::Rect(30, 10, 40, 30)};
    const int walls[] = {kWallTop, kWallRight};
    const double angles[] = {30.0, 45.5};
    for (int n = 0; n < 2; ++n) {
        // The ROI lists run in parallel: index n must mean the same ROI in each, so every pass
        // adds one entry to all five.
        s.rois.ROI_realsize.push_back(mm[n]);
        s.rois.ROIs.push_back(
            mmRectToPixel(mm[n], s.arena().aquarium.aquabox, s.arena().aquarium.boxarea_realsize));
        s.rois.ROI_targetline.push_back(walls[n]);
        s.rois.ROI_targetangle.push_back(angles[n]);
        // An empty entry for now; windowFiles assigns to it by index, so it has to exist.
        s.rois.ROI_whenhot.emplace_back();
    }
    return s;
}

std::string settingsOf(const TrackingSession& s) {
    SettingsChoice choice;
    choice.exp_date = "2024/01/31";
    choice.boxarea_width = std::to_string(kRealSize.x);
    choice.boxarea_height = std::to_string(kRealSize.y);
    return settingsFileText(s.video, s.arena().aquarium, s.arena().calibration, s.rois, choice);
}

// roi_names and roi_texts share their index, one pair for each ROI.
struct WindowFiles {
    std::string result;
    std::vector<std::string> roi_names, roi_texts;
};

// What the window saves for the set-up after tracking the whole video with the background of
// frames 0, 12 and 23: the result file and, per ROI, Analyze followed by Save analysis.
WindowFiles windowFiles(TrackingSession s) {
    cv::Mat frame;
    // The frames go to the three slots in order, and the flags for all three are set before
    // createBackground combines them.
    cv::Mat* slots[] = {&s.background.bcgd1st, &s.background.bcgd2nd, &s.background.bcgd3rd};
    const int frames[] = {0, 12, 23};
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(s.video.cap->fetchFrame(frames[n], frame).ok());
        toGrey(frame, *slots[n]);
    }
    s.background.bcgd1st_set = s.background.bcgd2nd_set = s.background.bcgd3rd_set = true;
    createBackground(s.background);
    // Never set to true, so tracking runs through to the last frame.
    std::atomic<bool> never{false};
    TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
    // Set by hand after the job is made; the tool's results are compared with a search confined to
    // the aquarium.
    job.search_inside_aquarium = true;
    trackInto(s.arenas, job, never, nullptr);
    WindowFiles out;
    // Has to follow trackInto, since the range is worked out from the results. The result file and
    // the ROI files share it.
    const FrameRange range = exportFrameRange(s.video, s.arena().results, TargetFrames{});
    out.result = trackingResultFileText(s.arena().aquarium, s.arena().results, range, '\t');
    for (int n = 0; n < 2; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        // The analysis must be stored in the session first, because roiAnalysisFileText reads it
        // from s.rois and is not given it.
        s.rois.ROI_whenhot[i] = analyseRoi(s.video, s.rois, s.arena().results, TargetFrames{}, n).whenhot;
        out.roi_names.push_back(defaultRoiAnalysisName(s.video.strfilename, s.rois.ROI_realsize[i]));
        out.roi_texts.push_back(roiAnalysisFileText(s.rois, n, range));
    }
    return out;
}

// The summary table's row of video, split into its blank-separated cells.
std::vector<std::string> summaryRow(const std::string& summary, const std::string& video) {
    // The line feed in front and the blank behind make the whole name match, at the start of a
    // line only; a table's very first line is never found.
    const std::size_t at = summary.find("\n" + video + " ");
    if (at == std::string::npos) return {};
    std::istringstream line(summary.substr(at + 1, summary.find('\n', at + 1) - at - 1));
    std::vector<std::string> cells;
    for (std::string cell; line >> cell;) cells.push_back(cell);
    return cells;
}

// Three videos with different seeds but one settings file, made from the first. areas holds the
// true fish area in each video's first frame.
struct BatchTest : ::testing::Test {
    TempDir dir;
    std::vector<std::string> videos;
    std::vector<int> areas;
    // Initialised from dir, so it must stay declared after it.
    std::string settings = dir.file("setup_setting.txt");

    void SetUp() override {
        for (int k = 0; k < 3; ++k) {
            FishVideoOptions o;
            o.frames = 24;
            o.seed = 11u + static_cast<unsigned>(k);
            FishVideo truth;
            videos.push_back(dir.file("fish" + std::to_string(k) + ".avi"));
            ASSERT_TRUE(writeFishVideo(videos.back(), o, &truth));
            areas.push_back(truth.truth[0].area);
        }
        testing::writeTextFile(settings, settingsOf(windowSetUp(videos[0], areas[0])));
    }
};

TEST_F(BatchTest, SettingsAndJobsGiveTheWindowsFilesAndABrokenVideoFailsAlone) {
    const std::string broken = dir.file("broken.avi");
    testing::writeTextFile(broken, "not a video");
    fs::create_directory(dir.file("out"));
    // The broken video comes second and two jobs run at once, so the videos after it have to
    // survive a failure that happens beside them.
    const ToolOutput r =
        runVelkorTrack(dir, videos[0] + " " + broken + " " + videos[1] + " " + videos[2] + " --settings " +
                                settings + " --background-frames 0,12,23 --jobs 2 --out " + dir.file("out") +
                                " --roi-analysis " + dir.file("out"));
    // One failed video makes the whole run's status 1, even though the other three are written.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read video " + broken), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("video"), std::string::npos);
    EXPECT_NE(r.out.find("FAILED: cannot read video"), std::string::npos) << r.out;
    for (int k = 0; k < 3; ++k) {
        // areas[0] for all three: the settings file carries one fish size to each video, whatever
        // that video's own fish measures.
        const WindowFiles expected = windowFiles(windowSetUp(videos[static_cast<std::size_t>(k)], areas[0]));
        const std::string name = "fish" + std::to_string(k) + ".avi";
        EXPECT_EQ(readFile(dir.file("out/" + name + "_tracking.txt")), expected.result) << name;
        for (std::size_t n = 0; n < 2; ++n) {
            EXPECT_EQ(readFile(dir.file("out/" + expected.roi_names[n])), expected.roi_texts[n])
                << expected.roi_names[n];
        }
        const std::vector<std::string> row = summaryRow(r.out, videos[static_cast<std::size_t>(k)]);
        ASSERT_EQ(row.size(), 5u) << r.out;
        EXPECT_EQ(row[1], "24");
        EXPECT_EQ(row[4], "ok");
    }
    EXPECT_FALSE(fs::exists(dir.file("out/broken.avi_tracking.txt")));
    // Three result files and two ROI files for each of the three good videos make 9, which leaves
    // no room for a temporary file or a trace of the broken one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator()), 9);
}

TEST_F(BatchTest, ExplicitOptionsWinOverTheSettingsFile) {
    const ToolOutput r = runVelkorTrack(dir, videos[0] + " --settings " + settings +
                                                 " --aquarium 0,0,160,120 --background-frames 0,12,23 "
                                                 "--out " +
                                                 dir.file("r.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The option's aquarium replaces the one in the settings, and the .csv ending alone turns the
    // separators into commas.
    EXPECT_EQ(readFile(dir.file("r.csv")).rfind("Aquarium(xywh):,0,0,160,120\r\n", 0), 0u)
        << "--out x.csv writes commas";
    // Only the aquarium was overridden; the threshold still comes from the settings, and the
    // message names its source.
    EXPECT_NE(r.out.find("threshold 30 (settings file)"), std::string::npos) << r.out;

    const ToolOutput txt = runVelkorTrack(dir, videos[0] + " --settings " + settings +
                                                   " --format txt --fish-size 77 --out " + dir.file("t.csv"));
    ASSERT_EQ(txt.status, 0) << txt.err;
    // --format outranks the name's ending: tabs in a .csv file. The aquarium is again that of the
    // settings file.
    EXPECT_EQ(readFile(dir.file("t.csv")).rfind("Aquarium(xywh):\t10\t8\t140\t104\r\n", 0), 0u);
    EXPECT_NE(txt.out.find("fish size 77 pixels (given), threshold 30"), std::string::npos) << txt.out;
}

TEST_F(BatchTest, RefusesSettingsThatDoNotFit) {
    const std::string other = dir.file("other.avi");
    FishVideoOptions o;
    // Only the width differs from the settings' 160 x 120, which is enough for a refusal.
    o.width = 200;
    o.frames = 6;
    ASSERT_TRUE(writeFishVideo(other, o));
    testing::writeTextFile(dir.file("bad_setting.txt"), "VideoFileName:x\r\nCoord&SizeOfMovie:0,0,1\r\n");
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::string bg = " --background-frames 0,1,2 --quiet";
    // clang-format off
    const Case cases[] = {
        {other + " --settings " + settings + bg, 1, "is for 160x120 frames, the video's are 200x120"},
        {videos[0] + " --settings " + dir.file("bad_setting.txt"), 2, "malformed line, line 3"},
        {videos[0] + " --settings " + dir.file("none.txt"), 2, "cannot be read"},
        {videos[0] + " --roi-analysis " + dir.file("a.txt"), 2, "--roi-analysis needs --settings with ROIs"},
        {videos[0] + " --settings " + settings + " --roi-analysis " + dir.file("a.txt"), 2, "must be an existing folder"},
        {videos[0] + " --settings " + settings + " --out " + settings, 2, "is the settings file"},
        {videos[0] + " --jobs 0", 2, "--jobs needs a whole number above 0"},
        {videos[0] + " --fps 0", 2, "--fps needs a frame rate above 0"},
        {videos[0] + " --fps 25x", 2, "--fps needs a frame rate above 0"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ToolOutput r = runVelkorTrack(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // Neither the video refused for its size nor the refused ROI analysis left a file behind.
    EXPECT_FALSE(fs::exists(dir.file("other.avi_tracking.txt")));
    EXPECT_FALSE(fs::exists(dir.file("a.txt")));
}

// Whenever the interrupt lands, every video the summary calls done has its file and no other
// video leaves one, not even a temporary file.
TEST_F(BatchTest, InterruptKeepsFinishedVideosAndLeavesNothingElse) {
    std::vector<std::string> long_videos;
    for (int k = 0; k < 4; ++k) {
        FishVideoOptions o;
        o.frames = 150;
        o.seed = 40u + static_cast<unsigned>(k);
        long_videos.push_back(dir.file("long" + std::to_string(k) + ".avi"));
        ASSERT_TRUE(writeFishVideo(long_videos.back(), o));
    }
    // Only the tool writes here; its captured output goes to the folder above, so the count of
    // files at the end is exact.
    fs::create_directory(dir.file("out"));
    const std::string out_file = dir.file("stdout.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child sends its output to files and then becomes the tool. With --jobs 1 the videos are
    // handled one at a time, so an interrupt soon after the first result finds later ones
    // unfinished.
    if (pid == 0) {
        std::freopen(out_file.c_str(), "w", stdout);
        std::freopen(dir.file("stderr.txt").c_str(), "w", stderr);
        execl(VELKOR_TRACK_EXE, VELKOR_TRACK_EXE, long_videos[0].c_str(), long_videos[1].c_str(),
              long_videos[2].c_str(), long_videos[3].c_str(), "--jobs", "1", "--background-frames",
              "0,50,100", "--fish-size", "300", "--out", dir.file("out").c_str(),
              static_cast<char*>(nullptr));
        // Reached only if the tool could not be started. _exit skips the exit handlers and buffers
        // copied from the test program, and the 127 fails the check for 130 below.
        _exit(127);
    }
    // The first finished file shows the run is under way; the interrupt then meets a later one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline keeps a tool that never writes from hanging the test; the interrupt is then
    // sent all the same and the checks below fail.
    while (!fs::exists(dir.file("out/long0.avi_tracking.txt")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
    int wstatus = 0;
    // Waiting for the end also means the summary read below is complete.
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    // The tool must leave by its own exit, after writing its summary, and not be killed by the
    // signal.
    ASSERT_TRUE(WIFEXITED(wstatus));
    const std::string summary = readFile(out_file);
    if (WEXITSTATUS(wstatus) == 0) GTEST_SKIP() << "every video finished before the interrupt arrived";
    // 130 is the usual shell status for an interrupt: 128 plus signal number 2.
    EXPECT_EQ(WEXITSTATUS(wstatus), 130) << summary;
    int kept = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string name = "long" + std::to_string(k) + ".avi";
        const std::vector<std::string> row = summaryRow(summary, long_videos[static_cast<std::size_t>(k)]);
        // At least 5 cells, not exactly 5, as a status other than ok may consist of several words.
        ASSERT_GE(row.size(), 5u) << summary;
        const bool done = row[4] == "ok";
        // Checks both ways: a finished video has its file, and an unfinished one has none.
        EXPECT_EQ(fs::exists(dir.file("out/" + name + "_tracking.txt")), done) << summary;
        kept += done;
    }
    EXPECT_GE(kept, 1);
    // The folder holds exactly the kept files, so anything extra, such as a half-written result,
    // shows up in the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator()), kept)
        << "no temporary file stays";
}

}  // namespace
}  // namespace velkor
