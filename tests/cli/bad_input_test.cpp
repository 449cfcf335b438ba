/*
 * Runs the command-line tool on a table of unusable or awkward inputs and checks, for each, the
 * exit status, the error text and what is on disk afterwards. The fixture provides a short video,
 * and helpers plant files of an earlier run, a settings file with a byte-order mark and a frame
 * folder with one odd picture. One loop handles all rows: it restores the inputs, clears the files
 * whose presence will be judged, remembers those that must not change, runs the tool and compares.
 * The rows share one folder, so the restoring is what keeps them independent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "results/settings_file.h"
#include "cli/run_velkor_track.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/tracking_session.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeTextFile;
namespace fs = std::filesystem;

using ToolRun = testing::ToolOutput;

// A file_limit of 0 means no cap; other values limit how large a file the tool may write.
ToolRun runTool(const TempDir& dir, const std::vector<std::string>& args, long file_limit = 0) {
    return testing::runVelkorTrack(dir, args, file_limit);
}

// The files of an earlier run that a later, failing run must leave as they were.
void writeEarlier(const std::vector<std::string>& files) {
    // Each file's text contains its own name, so a run that put one file's content in another's
    // place would be noticed too.
    for (const std::string& f : files) {
        fs::create_directories(fs::path(f).parent_path());
        writeTextFile(f, "earlier run of " + fs::path(f).filename().string() + "\n");
    }
}

std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// dir must stay declared before video: members are initialised in that order, and video's path is
// made from dir.
struct BadInput : ::testing::Test {
    TempDir dir;
    std::string video = dir.file("clip.avi");  // 160 x 120, 30 frames
    void SetUp() override {
        FishVideoOptions o;
        o.frames = 30;
        ASSERT_TRUE(writeFishVideo(video, o));
    }
    // The window's settings file for the video, saved by an editor that puts a byte-order mark first.
    void writeSettingsWithMark(const std::string& path) {
        TrackingSession s;
        auto cap = std::make_shared<VideoSource>();
        // An assertion in a helper leaves only the helper. The test would go on without the
        // settings file and fail at the row that uses it.
        ASSERT_TRUE(cap->openVideo(video).ok());
        s.resetForVideo(cap, video);
        s.arena().aquarium.aquabox = cv::Rect(10, 8, 140, 104);
        SettingsChoice choice;
        choice.boxarea_width = "70";
        choice.boxarea_height = "52";
        writeTextFile(path, "\xEF\xBB\xBF" + settingsFileText(s.video, s.arena().aquarium,
                                                              s.arena().calibration, s.rois, choice));
    }
    // The video's frames as PNG files, the first of them replaced by a smaller picture.
    void writeFramesWithSmallFirst(const std::string& folder) {
        // The frames are written first, because the smaller picture below has to overwrite the
        // real frame_0.png.
        ASSERT_TRUE(testing::writeFramesAsPng(video, folder));
        // cv::Mat takes rows before columns, so this picture is 80 x 60 against the 160 x 120 of
        // the others.
        ASSERT_TRUE(
            cv::imwrite(folder + "/frame_0.png", cv::Mat(60, 80, CV_8UC3, cv::Scalar(200, 200, 200))));
    }
};

// Each row: the arguments, the exit status, words the error must hold, files that must keep what
// they held before the run, files that must not exist after it, files the run must write, and a
// cap on the size of each file written (a full disk).
TEST_F(BadInput, EachBadInputIsNamedAndChangesNothing) {
    const std::string folder = dir.file("folder");
    fs::create_directories(folder);
    // Written anew before each row, so that a row that spoils one does not spoil the next.
    const std::string arenas = dir.file("arenas.txt"), marked_arenas = dir.file("marked_arenas.txt");
    // Both texts describe two arenas side by side within the 160 x 120 frame, spanning x from 4 to
    // 76 and from 84 to 156. The mark is a separate literal because a hex escape takes every hex
    // digit after it: written together, \xBF4 would be read as one character.
    const std::map<std::string, std::string> inputs = {
        {arenas, "4,4,72,112\n84,4,72,112\n"},
        {marked_arenas,
         "\xEF\xBB\xBF"
         "4,4,72,112\r\n84,4,72,112\r\n"},
    };
    const std::string marked_settings = dir.file("marked_setting.txt");
    writeSettingsWithMark(marked_settings);
    const std::string frames = dir.file("frames");
    writeFramesWithSmallFirst(frames);
    const std::string plain = dir.file("plain.txt");
    writeTextFile(plain, "a file, not a folder\n");
    const std::string j = dir.file("j.txt"), x = dir.file("x.txt");
    // Same file name, different folders: named by the video alone, the outputs of these two would
    // overwrite each other, so the tool has to add the folder's name.
    const std::string same_a = dir.file("a/clip.avi"), same_b = dir.file("b/clip.avi");
    for (const std::string& copy : {same_a, same_b}) {
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy_file(video, copy);
    }
    fs::create_directories(dir.file("same_out"));
    // writeEarlier creates the folder full before each row, so the capped run fails on the file's
    // size and not on a missing folder.
    const std::string single_result = dir.file("full/r.txt"), single_pose = dir.file("full/p.csv");
    const std::string plate = dir.file("plate");
    // The two arena files and the joint table are one set: when the last cannot be written, the
    // first two must keep their earlier content as well.
    const std::vector<std::string> plate_files = {plate + "/clip.avi_arena01_tracking.txt",
                                                  plate + "/clip.avi_arena02_tracking.txt",
                                                  plate + "/clip.avi_arenas.csv"};
    const std::string result = dir.file("clip.avi_tracking.txt");

    // The fields after status have defaults, so a row may stop early; the braces are positional,
    // and a new field in the middle would shift the later ones.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        // 2 for arguments or option files that are refused, 1 for a video or an output that fails,
        // 0 for success.
        int status;
        std::vector<std::string> err{};        // words stderr must hold
        std::vector<std::string> unchanged{};  // files that keep their content
        std::vector<std::string> absent{};     // files that must not exist afterwards
        std::vector<std::string> made{};       // files the run writes
        long file_limit = 0;
    };
    // /dev/zero never ends, so a tool that simply read it would not return. A bin of 0.01 s is
    // shorter than a frame at any rate below 100 per second; that takes the video's own rate to
    // find out, hence status 1 instead of 2. --joints j.txt stands for j_arena01.txt and
    // j_arena02.txt, so a clash with either derived name counts, not just with the name as typed.
    // In the capped rows the files that would fit must stay unchanged too.
    const std::vector<Row> rows = {
        {"a device as the arenas file",
         {video, "--arenas", "/dev/zero"},
         2,
         {"arenas file /dev/zero is a device, not a regular file"},
         {},
         {result}},
        {"a folder as the arenas file",
         {video, "--arenas", folder},
         2,
         {"arenas file " + folder + " is a folder"},
         {},
         {result}},
        {"an arenas file with a byte-order mark and CR LF line ends",
         {video, "--arenas", marked_arenas, "--out", dir.file("marked"), "--quiet"},
         0,
         {},
         {marked_arenas},
         {},
         {dir.file("marked/clip.avi_arena01_tracking.txt"),
          dir.file("marked/clip.avi_arena02_tracking.txt")}},
        {"a settings file with a byte-order mark",
         {video, "--settings", marked_settings, "--out", dir.file("s.txt"), "--quiet"},
         0,
         {},
         {marked_settings},
         {},
         {dir.file("s.txt")}},
        {"a folder as the settings file",
         {video, "--settings", folder},
         2,
         {"settings file " + folder, folder + " is a folder"},
         {},
         {result}},
        {"a device as the background image",
         {video, "--background", "/dev/zero"},
         2,
         {"background image /dev/zero is a device, not a regular file"},
         {},
         {result}},
        {"a device as the video", {"/dev/zero"}, 1, {"/dev/zero is a device, not a regular file"}},
        {"an endless frame rate", {video, "--fps", "inf"}, 2, {"--fps needs a frame rate"}, {}, {result}},
        {"a frame rate beyond any camera",
         {video, "--fps", "1e12"},
         2,
         {"--fps needs a frame rate"},
         {},
         {result}},
        {"activity bins of a nanosecond",
         {video, "--grid", "1x2", "--measures", dir.file("m.csv"), "--bin", "1e-9"},
         2,
         {"--bin needs"},
         {},
         {dir.file("m.csv"), dir.file("clip.avi_arenas.csv")}},
        {"activity bins shorter than a frame",
         {video, "--grid", "1x2", "--measures", dir.file("m.csv"), "--bin", "0.01"},
         1,
         {"--bin 0.01 is shorter than one frame of " + video},
         {},
         {dir.file("m.csv"), dir.file("clip.avi_arenas.csv")}},
        {"the suspicious list on the arenas file",
         {video, "--arenas", arenas, "--suspicious", arenas},
         2,
         {"--suspicious " + arenas + " is the arenas file --arenas " + arenas},
         {arenas},
         {dir.file("clip.avi_arenas.csv")}},
        {"the suspicious list on arena 1's midlines",
         {video, "--arenas", arenas, "--joints", j, "--suspicious", dir.file("j_arena01.txt"), "--out",
          dir.file("joints_out")},
         2,
         {"--suspicious " + dir.file("j_arena01.txt") + " is the file --joints " + j + " writes for arena 1"},
         {},
         {dir.file("j_arena01.txt"), dir.file("j_arena02.txt"), dir.file("joints_out")}},
        {"one file for two outputs",
         {video, "--out", x, "--suspicious", x},
         2,
         {"--suspicious " + x + " is the file --out " + x + " writes"},
         {},
         {x}},
        {"an --out folder that cannot be made",
         {video, "--grid", "1x2", "--out", plain + "/results"},
         1,
         {"cannot make the folder " + plain + "/results: Not a directory"},
         {plain},
         {}},
        {"a frame folder whose first frame has another size",
         {frames},
         1,
         {"cannot build the background", frames + "/frame_1.png is 160x120",
          "80x60 of the first frame " + frames + "/frame_0.png"},
         {},
         {dir.file("frames_tracking.txt")}},
        {"two videos of one name with their measures in one folder",
         {same_a, same_b, "--quiet", "--out", dir.file("same_out"), "--measures", dir.file("same_out")},
         0,
         {},
         {},
         {dir.file("same_out/clip.avi_measures.csv")},
         {dir.file("same_out/a_clip.avi_measures.csv"), dir.file("same_out/b_clip.avi_measures.csv"),
          dir.file("same_out/a_clip.avi_tracking.txt"), dir.file("same_out/b_clip.avi_tracking.txt")}},
        {"a full disk: the result fits, the pose file does not",
         {video, "--quiet", "--out", single_result, "--pose-csv", single_pose},
         1,
         {"cannot write the file " + single_pose, "File too large", "nothing written for " + video},
         {single_result, single_pose},
         {},
         {},
         1000},
        {"a disk that fills midway through a plate's files",
         {video, "--quiet", "--arenas", arenas, "--out", plate},
         1,
         {"cannot write the file " + plate + "/clip.avi_arenas.csv", "nothing written for " + video},
         plate_files,
         {},
         {},
         1000},
    };
    // Held from before the first row, so the check at the loop's end covers damage to the video by
    // any run.
    const std::string original = readFile(video);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Needed for every row: one of them names the arenas file as an output, and a failure
        // there would otherwise upset the rows after it.
        for (const auto& [file, content] : inputs) writeTextFile(file, content);
        // Planted before the removals below, so a row can still ask for one of these to be absent.
        writeEarlier({single_result, single_pose});
        writeEarlier(plate_files);
        // remove_all accepts folders and missing paths alike. Clearing the files of made as well
        // means that finding one afterwards proves this run wrote it.
        for (const std::string& f : row.absent) fs::remove_all(f);
        for (const std::string& f : row.made) fs::remove_all(f);
        // Taken after all the preparation and just before the run, so that any difference found
        // later comes from the tool.
        std::map<std::string, std::string> before;
        for (const std::string& f : row.unchanged) before[f] = readFile(f);
        const ToolRun r = runTool(dir, row.args, row.file_limit);
        EXPECT_EQ(r.status, row.status) << r.err;
        for (const std::string& words : row.err) EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
        for (const auto& [file, content] : before) EXPECT_EQ(readFile(file), content) << file;
        for (const std::string& f : row.absent) EXPECT_FALSE(fs::exists(f)) << f;
        for (const std::string& f : row.made) EXPECT_TRUE(fs::exists(f)) << f;
        // Checked for successful rows too: no run may leave a temporary file, whether it finished
        // or failed.
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>());
        EXPECT_EQ(readFile(video), original);
    }
}

}  // namespace
}  // namespace velkor
