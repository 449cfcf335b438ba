/*
 * Runs the command-line tracker on a small generated clip and checks its exit status, its error
 * text and the files it leaves behind. The fixture writes the clip, and the tests pass its path to
 * runVelkorTrack with the options under study. For result files the expected text comes from
 * trackedInProcess, which drives the tracking library directly, so the tool is held to the
 * library's output and not to stored text. Many expected numbers follow from the clip's 24 frames
 * of 160x120 pixels.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "calibration/size_calibration.h"
#include "results/result_export.h"
#include "setup/background_model.h"
#include "cli/run_velkor_track.h"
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

// What the window would export after tracking the same video in-process.
std::string trackedInProcess(const std::string& video, int i, int j, int k, int fish_size, int threshold,
                             bool csv) {
    auto cap = std::make_shared<VideoSource>();
    EXPECT_TRUE(cap->openVideo(video).ok());
    TrackingSession s;
    s.resetForVideo(cap, video);
    cv::Mat frame;
    // slots and frames are paired by index: frame i fills the first background slot, j the second
    // and k the third.
    cv::Mat* slots[] = {&s.background.bcgd1st, &s.background.bcgd2nd, &s.background.bcgd3rd};
    const int frames[] = {i, j, k};
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(cap->fetchFrame(frames[n], frame).ok());
        toGrey(frame, *slots[n]);
    }
    // The slots were filled directly above, so their flags are raised by hand before the
    // background is built from them.
    s.background.bcgd1st_set = s.background.bcgd2nd_set = s.background.bcgd3rd_set = true;
    createBackground(s.background);
    s.arena().calibration.size_fish = fish_size;
    // A negative threshold keeps the fish size passed in. Otherwise frame 0 is compared with the
    // finished background at that threshold and the measured size replaces it, which is why the
    // threshold case can pass a size of 0.
    if (threshold >= 0) {
        cv::Mat grey, diff, binary;
        cap->fetchFrame(0, frame).ok();
        toGrey(frame, grey);
        binaryPreview(grey, s.background.bcgdImg, s.arena().aquarium.aquabox, threshold, diff, binary);
        s.arena().calibration.size_fish = sizeStatistics(diff, binary).size_fish;
    }
    std::atomic<bool> never{false};
    trackInto(s.arenas, makeTrackingJob(s.video, s.background, s.arenas, false), never, nullptr);
    return trackingResultFileText(s.arena().aquarium, s.arena().results,
                                  exportFrameRange(s.video, s.arena().results, TargetFrames{}),
                                  csv ? ',' : '\t');
}

// dir must stay declared before video: members are initialised in declaration order, and the path
// in video is built from dir.
struct CliTest : ::testing::Test {
    TempDir dir;
    std::string video = dir.file("clip.avi");
    FishVideo truth;
    void SetUp() override {
        FishVideoOptions o;
        // Frames run from 0 to 23, and the tests count on it: 23 is the last usable background
        // frame, --start 24 must fail, and a full result has 24 rows.
        o.frames = 24;
        ASSERT_TRUE(writeFishVideo(video, o, &truth));
    }
};

TEST_F(CliTest, WritesTheWindowsResultFileByteForByte) {
    struct Case {
        const char* args;
        const char* out;
        int fish_size, threshold;
        bool csv;
    };
    const int area = truth.truth[0].area;
    const std::string size = std::to_string(area);
    const Case cases[] = {
        {"--background-frames 0,12,23 --fish-size ", "clip.avi_tracking.txt", area, -1, false},
        {"--background-frames 0,12,23 --format csv --fish-size ", "clip.avi_tracking.csv", area, -1, true},
        {"--background-frames 0,12,23 --threshold 40 --quiet", "clip.avi_tracking.txt", 0, 40, false},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        // Cases without a threshold end in "--fish-size ", so the number appended here completes
        // the option.
        if (c.threshold < 0) args += size;
        const ToolOutput r = runVelkorTrack(dir, video + " " + args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = dir.file(c.out);
        EXPECT_EQ(readFile(out), trackedInProcess(video, 0, 12, 23, c.fish_size, c.threshold, c.csv)) << args;
        // The first and third cases write the same file name. Without this removal the third could
        // be compared with the file left by the first.
        fs::remove(out);
    }
}

TEST_F(CliTest, DefaultsFindTheFishAndWriteSuspiciousFrames) {
    const ToolOutput r = runVelkorTrack(
        dir, video + " --out " + dir.file("res.txt") + " --suspicious " + dir.file("lost.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(dir.file("res.txt"));
    EXPECT_EQ(text.rfind("Aquarium(xywh):\t0\t0\t160\t120\r\n", 0), 0u);
    // One header line and 24 frame rows make 25 line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_TRUE(fs::exists(dir.file("lost.txt")));
    EXPECT_EQ(readFile(dir.file("lost.txt")), "");
}

// Frames 20 to 23 give four rows, which with the header make five line ends. The first row must
// carry the video's own frame index, 20, and not restart at 0.
TEST_F(CliTest, StartAfterFrameZeroWritesTheTrackedRange) {
    const ToolOutput r =
        runVelkorTrack(dir, video + " --start 20 --aquarium 5,6,150,100 --fish-size 100 --format csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(dir.file("clip.avi_tracking.csv"));
    EXPECT_EQ(text.rfind("Aquarium(xywh):,5,6,150,100\r\n20,", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

TEST_F(CliTest, BadInputFailsWithOneLineAndNoFile) {
    const std::string text_file = dir.file("notes.txt");
    testing::writeTextFile(text_file, "not a video");
    const std::string small_bg = dir.file("small.png");
    cv::imwrite(small_bg, cv::Mat::zeros(10, 10, CV_8UC1));
    struct Case {
        std::string args;
        std::string message;
        // Path the run would have written had it succeeded.
        std::string result;
    };
    const std::string def = dir.file("clip.avi_tracking.txt");
    // Several values sit at a limit. Threshold 255 is refused as an option, while 254 passes that
    // check and fails because it leaves a fish size of 0. The aquarium 100,0,100,50 would end at
    // column 200 of a frame 160 wide.
    const Case cases[] = {
        {dir.file("missing.avi"), "cannot read video", dir.file("missing.avi_tracking.txt")},
        {text_file, "cannot read video", dir.file("notes.txt_tracking.txt")},
        {video + " --background " + dir.file("none.png"), "cannot read background image", def},
        {video + " --background " + small_bg, "is 10x10, the video's frames are 160x120", def},
        {video + " --fish-size abc", "--fish-size needs a whole number", def},
        {video + " --start -1", "--start needs a frame index", def},
        {video + " --start 24", "start frame 24 is beyond the last frame 23", def},
        {video + " --background-frames 1,2", "--background-frames needs three", def},
        {video + " --background-frames 1,2,99", "cannot read background frame 99", def},
        {video + " --threshold 255", "--threshold needs a whole number from 0 to 254", def},
        {video + " --threshold 254", "fish size 0", def},
        {video + " --aquarium 100,0,100,50", "lies outside the 160x120 frame", def},
        {video + " --format xml", "--format needs txt or csv", def},
        {video + " --out " + dir.file("no/such/folder/r.txt"), "does not exist",
         dir.file("no/such/folder/r.txt")},
        {video + " " + video + " --out " + dir.file("r.txt"), "must be an existing folder",
         dir.file("r.txt")},
        {video + " --bogus", "unknown option --bogus", def},
    };
    for (const Case& c : cases) {
        const ToolOutput r = runVelkorTrack(dir, c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\n" << r.err;
        EXPECT_FALSE(fs::exists(c.result)) << c.args;
    }
}

TEST_F(CliTest, HelpExplainsEveryOption) {
    const std::string help_file = dir.file("help.txt");
    const std::string cmd = std::string(VELKOR_TRACK_EXE) + " --help > " + help_file;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string help = readFile(help_file);
    // The space after --background keeps --background-frames from satisfying the search for the
    // shorter option.
    for (const char* opt :
         {"--background ", "--background-frames", "--fish-size", "--threshold", "--calibration-frame",
          "--aquarium", "--start", "--format", "--out", "--suspicious", "--quiet"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace velkor
