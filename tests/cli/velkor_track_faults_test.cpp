/*
 * Drives velkor-track into failure and checks its exit status, its messages and the files left
 * behind. Status 2 stands for clashing file names, 1 for a run that could not do its work and 3
 * for a result with lost frames. Each test gets a fresh folder with a generated clip, and copyTo()
 * supplies further copies where a test needs several inputs or is about to damage one. The tests
 * cover refused command lines, a write that hits a size limit, and damaged or shortened videos.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/damaged_video.h"
#include "cli/run_velkor_track.h"
#include "support/test_video.h"
#include "synth/fish_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

using ToolRun = testing::ToolOutput;

// Only the test of the full disk passes a file_limit; the others keep the default of 0.
ToolRun runTool(const TempDir& dir, const std::vector<std::string>& args, long file_limit = 0) {
    return testing::runVelkorTrack(dir, args, file_limit);
}

struct FaultsTest : ::testing::Test {
    TempDir dir;
    std::string video = dir.file("clip.avi");
    void SetUp() override {
        FishVideoOptions o;
        // The tests count on this number: the last frame is 29, and a full result has 31 lines.
        o.frames = 30;
        ASSERT_TRUE(writeFishVideo(video, o));
    }
    // Overwrites an earlier copy of the same name, so a caller that damages its copy in a loop
    // starts each round from an intact clip.
    std::string copyTo(const std::string& folder, const std::string& name = "clip.avi") {
        fs::create_directories(dir.file(folder));
        const std::string to = dir.file(folder + "/" + name);
        fs::copy_file(video, to, fs::copy_options::overwrite_existing);
        return to;
    }
};

// Each case: the arguments, the exit status, words the error must hold, and the files that must
// (not) exist afterwards. The input video must always come out unchanged.
TEST_F(FaultsTest, RefusalsAndReasonsOnTheCommandLine) {
    fs::create_directories(dir.file("out"));
    // An empty folder and a text file, both named like videos, so that the refusal has to come
    // from what they hold and not from the extension.
    fs::create_directories(dir.file("folder.avi"));
    testing::writeTextFile(dir.file("notes.avi"), "not a video");
    // The copies in a and b can be told apart by their folder's name. Those in a and x/a cannot,
    // as both would become a_clip.avi, which is the collision that must be refused.
    const std::string a = copyTo("a"), b = copyTo("b"), a2 = copyTo("x/a");
    const std::string bg = dir.file("bg.png");
    testing::writeTextFile(bg, "stands in for an image");
    // The clip's bytes before any run, compared after each case.
    const std::string original = readFile(video);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        // An empty string is found in any text, so a case that leaves err or out empty makes no
        // demand on that stream.
        std::string err;  // must occur in stderr
        std::string out;  // must occur in stdout
        std::vector<std::string> written;
        std::vector<std::string> absent;
    };
    const std::string out = dir.file("out");
    // The two aquarium cases have sums that do not fit an int, whose maximum is 2147483647: 100 +
    // 2147483600 = 2147483700 across and 50 + 2147483600 = 2147483650 down. Such a sum must be
    // refused as outside the picture, not wrap round to a small or negative edge that passes.
    const Case cases[] = {
        {"the result file is the input", {video, "--out", video}, 2, "is the input video", "", {}, {}},
        {"the suspicious list is the input",
         {video, "--suspicious", video},
         2,
         "is the input video",
         "",
         {},
         {dir.file("clip.avi_tracking.txt")}},
        {"the result file is the background image",
         {video, "--background", bg, "--out", bg},
         2,
         "is the background image",
         "",
         {},
         {}},
        {"the same input twice",
         {video, video, "--out", out},
         2,
         "would both write",
         "",
         {},
         {out + "/clip.avi_tracking.txt"}},
        {"one file name in two folders, one output folder",
         {a, b, "--out", out},
         0,
         "",
         "named after its folder",
         {out + "/a_clip.avi_tracking.txt", out + "/b_clip.avi_tracking.txt"},
         {out + "/clip.avi_tracking.txt"}},
        {"collision that folder names cannot resolve",
         {a, a2, "--out", out},
         2,
         "would both write",
         "",
         {},
         {out + "/a_clip.avi_tracking.txt"}},
        {"aquarium past INT_MAX",
         {video, "--aquarium", "100,0,2147483600,10"},
         1,
         "lies outside",
         "",
         {},
         {dir.file("clip.avi_tracking.txt")}},
        {"aquarium height past INT_MAX",
         {video, "--aquarium", "0,50,10,2147483600"},
         1,
         "lies outside",
         "",
         {},
         {}},
        {"calibration frame past the end",
         {video, "--calibration-frame", "5000"},
         1,
         "the video has 30 frames",
         "",
         {},
         {}},
        {"start past the end", {video, "--start", "5000"}, 1, "last frame 29", "", {}, {}},
        {"missing video", {dir.file("gone.avi")}, 1, "no such file", "", {}, {}},
        {"folder without frames", {dir.file("folder.avi")}, 1, "no image frames", "", {}, {}},
        {"text file as video", {dir.file("notes.avi")}, 1, "not a video", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Results of the case before would make the checks for absent files fail and those for
        // written files pass wrongly, so both the output folder and the default result beside the
        // clip are cleared first.
        for (const auto& entry : fs::directory_iterator(out)) fs::remove(entry.path());
        fs::remove(dir.file("clip.avi_tracking.txt"));
        const ToolRun r = runTool(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        for (const std::string& f : c.written) EXPECT_TRUE(fs::exists(f)) << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(f)) << f;
        // Checked for every case, not just those that name the clip or the background as an
        // output.
        EXPECT_EQ(readFile(video), original);
        EXPECT_EQ(readFile(bg), "stands in for an image");
    }
}

TEST_F(FaultsTest, AFullDiskIsReportedWithThePathAndTheEarlierResultStays) {
    const std::string result = dir.file("clip.avi_tracking.txt");
    ASSERT_EQ(runTool(dir, {video, "--quiet"}).status, 0);
    const std::string earlier = readFile(result);
    // The result has to be larger than the limit of 256 used below, or the second run would fit
    // and nothing would fail.
    ASSERT_GT(earlier.size(), 256u);
    // Writes to the same result path as the first run, so a partly written file would show up as a
    // changed earlier result.
    const ToolRun r = runTool(dir, {video, "--quiet", "--fish-size", "50"}, 256);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(result), std::string::npos) << r.err;
    // The system's text for a write past the file size limit, which stands in for a full disk
    // here.
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(result), earlier);
    // The failed run must not leave a temporary file beside the result either.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(FaultsTest, DamagedVideosAreTrackedToTheEndAndExitWithStatus3) {
    const struct {
        const char* name;
        std::vector<int> damaged;
        // The number of frames kept, or 0 for no cut. With 22, frames 0-21 remain and give 22
        // lines plus the aquarium line, 23 in all.
        int cut_before;
        int status;
        std::string summary;
        // A damaged frame still gets its line, so two lost frames out of 30 leave the count at 31;
        // only a cut lowers it.
        int lines;  // result lines: the aquarium line and one per frame
    } cases[] = {
        {"undamaged", {}, 0, 0, "30 frames tracked", 31},
        {"two damaged frames", {7, 20}, 0, 3, "2 frames could not be read", 31},
        {"cut off", {}, 22, 3, "the file is cut off after 22 of its 30 frames", 23},
        {"damaged and cut off", {4}, 22, 3, "1 frame could not be read; the file is cut off after 22", 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since the steps below change the file in place.
        const std::string path = copyTo("damaged");
        if (c.cut_before > 0) {
            ASSERT_TRUE(testing::cutAviBeforeFrame(path, c.cut_before));
        }
        ASSERT_TRUE(testing::damageAviFrames(path, c.damaged));
        const std::string list = dir.file("lost.txt");
        // Frames 1, 2 and 3 are readable in every case, as the damaged ones are 4, 7 and 20 and
        // the cut comes at 22, so the background does not depend on the damage.
        const ToolRun r = runTool(dir, {path, "--suspicious", list, "--background-frames", "1,2,3"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        // Decoder complaints stay off stderr without --verbose.
        EXPECT_EQ(r.err, "");
        const std::string text = readFile(path + "_tracking.txt");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
        std::string lost = readFile(list);
        // Each damaged frame must be named in the suspicious list, at the end of a line.
        for (int f : c.damaged) EXPECT_NE(lost.find(std::to_string(f) + "\n"), std::string::npos) << f;
    }
}

}  // namespace
}  // namespace velkor
