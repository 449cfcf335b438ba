/*
 * Checks the pose files, CSV and HDF5, that the tracker writes beside its own result files. Each
 * tracking test generates a video, runs the tool once with both pose options, and reads the pose
 * files back with testing::readPose. Their headers are checked first, then their points against
 * the text output of the same run, so the expected positions come from the tracker and not from
 * the generator. Lost frames are collected separately and handed to the comparison. The last test
 * covers where the files go and how a bad target is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "cli/run_velkor_track.h"
#include "results/result_export.h"
#include "support/pose_reader.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "synth/plate_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
namespace fs = std::filesystem;

// Reads whitespace-separated numbers up to the first thing that is not one. Empty text gives an
// empty set, and a repeated frame counts once.
std::set<int> framesListed(const std::string& text) {
    std::set<int> frames;
    std::istringstream in(text);
    for (int f; in >> f;) frames.insert(f);
    return frames;
}

// The test framework builds a new fixture for each test, so each has its own folder and video. dir
// must stay declared before video, whose initializer uses it.
struct PoseRun : ::testing::Test {
    TempDir dir;
    std::string video = dir.file("fish.avi");
    void SetUp() override {
        FishVideoOptions o;
        o.frames = 20;
        // The span includes both ends: frames 9, 10 and 11 have no fish, which leaves it in view
        // in 17 of the 20.
        o.frames_without_fish = frameSpan(9, 11);
        ASSERT_TRUE(writeFishVideo(video, o));
    }
};

// From a start frame on, so the files begin at the first tracked frame rather than at 0.
TEST_F(PoseRun, PoseFilesReadBackAsTheResultFileWithTheLostFrames) {
    const auto out = runVelkorTrack(dir, video + " --quiet --start 2 --out " + dir.file("result.txt") +
                                             " --suspicious " + dir.file("lost.txt") + " --pose-csv " +
                                             dir.file("pose.csv") + " --pose-h5 " + dir.file("pose.h5"));
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string result_file = readFile(dir.file("result.txt"));
    const std::set<int> lost = framesListed(readFile(dir.file("lost.txt")));
    // Asserted before the comparison, because without a lost frame the marking of lost frames in
    // the pose files would go untested. Only the middle of the gap is required here.
    ASSERT_TRUE(lost.count(10)) << "the frames without the fish are lost";

    const testing::PoseRead csv = testing::readPose("csv", dir.file("pose.csv"));
    const testing::PoseRead hdf = testing::readPose("h5", dir.file("pose.h5"));
    ASSERT_EQ(csv.status, 0) << csv.output;
    ASSERT_EQ(hdf.status, 0) << hdf.output;
    EXPECT_EQ(csv.headers.at("scorers"), "velkor");
    EXPECT_EQ(csv.headers.at("bodyparts"), "head tail");
    EXPECT_EQ(csv.headers.at("index").substr(0, 6), "2 3 4 ");
    // One track, two coordinates for each of two nodes, and 18 frames: starting at 2, a video of
    // 20 frames leaves 2 to 19.
    EXPECT_EQ(hdf.headers.at("shape"), "1 2 2 18");
    EXPECT_EQ(hdf.headers.at("track_names"), "fish");
    EXPECT_EQ(hdf.headers.at("node_names"), "head tail");
    for (const auto& mismatch : testing::poseMismatches(csv, "head", "tail", result_file, lost))
        ADD_FAILURE() << "CSV: " << mismatch;
    // HDF5 points carry the track name before the node name. The closing 2 equals the run's
    // --start value; the CSV's own index already begins at 2, so its call goes without it.
    for (const auto& mismatch : testing::poseMismatches(hdf, "fish/head", "fish/tail", result_file, lost, 2))
        ADD_FAILURE() << "HDF5: " << mismatch;
}

// With --joints the pose files hold the midline's inner points between head and tail, as --help
// says, at the positions the joints file gives (to its one decimal); without it, head and tail.
TEST_F(PoseRun, TheJointsOfTheRunAreBodyPartsOfThePoseFiles) {
    // The count of 4 includes both ends, so two inner points remain: joint1 and joint2.
    const auto out =
        runVelkorTrack(dir, video + " --quiet --joints " + dir.file("j.txt") + " --joints-count 4" +
                                " --pose-csv " + dir.file("pose.csv") + " --pose-h5 " + dir.file("pose.h5"));
    ASSERT_EQ(out.status, 0) << out.err;
    const testing::PoseRead csv = testing::readPose("csv", dir.file("pose.csv"));
    const testing::PoseRead hdf = testing::readPose("h5", dir.file("pose.h5"));
    ASSERT_EQ(csv.status, 0) << csv.output;
    ASSERT_EQ(hdf.status, 0) << hdf.output;
    EXPECT_EQ(csv.headers.at("bodyparts"), "head joint1 joint2 tail");
    EXPECT_EQ(hdf.headers.at("node_names"), "head joint1 joint2 tail");
    std::istringstream joints(readFile(dir.file("j.txt")));
    int lines = 0;
    for (std::string line; std::getline(joints, line); ++lines) {
        std::istringstream fields(line);
        int frame = 0;
        std::vector<double> v;
        fields >> frame;
        for (double x; fields >> x;) v.push_back(x);
        // Four points of x and y after the frame number. A line with fewer or more values stops
        // the test before v is indexed below.
        ASSERT_EQ(v.size(), 8u) << line;
        // The ends are pairs 0 and 3 of the line, so the inner joints are pairs 1 and 2. For
        // joint2, x is v[4] and y is v[5].
        for (int j = 1; j <= 2; ++j) {
            const std::string part = "joint" + std::to_string(j);
            // at() throws when the point is missing, so a frame that is in the joints file but not
            // in the pose file fails the test.
            const auto& c = csv.points.at({part, frame});
            const auto& h = hdf.points.at({"fish/" + part, frame});
            // Rounding to one decimal moves a value by at most 0.05, as from 12.35 to 12.4; the
            // extra 0.001 absorbs floating-point error.
            EXPECT_NEAR(c.x, v[2 * j], 0.051) << line;
            EXPECT_NEAR(c.y, v[2 * j + 1], 0.051) << line;
            EXPECT_EQ(c.score, 1.0) << line;
            // The two pose files are held to each other far more tightly than to the joints file,
            // since neither is limited to its one decimal.
            EXPECT_NEAR(h.x, c.x, 1e-3) << line;
            EXPECT_NEAR(h.y, c.y, 1e-3) << line;
        }
    }
    // With an empty joints file the loop above would check nothing and still pass.
    EXPECT_GT(lines, 10);
}

// A plate of three wells, the middle one empty: one track per arena, each read back as its own
// result file, with the lost frames the table of all arenas marks.
TEST(PoseArenas, EachArenaIsATrackThatReadsBackAsItsResultFile) {
    TempDir dir;
    PlateVideoOptions o;
    o.rows = 1;
    o.frames = 16;
    // Wells count from 0, arenas in the output from 1: well 1 is arena2.
    o.empty_wells = {1};
    ASSERT_TRUE(writePlateVideo(dir.file("plate.avi"), o));
    const auto out =
        runVelkorTrack(dir, dir.file("plate.avi") + " --quiet --grid 1x3 --out " + dir.file("out") +
                                " --pose-csv " + dir.file("pose.csv") + " --pose-h5 " + dir.file("pose.h5"));
    ASSERT_EQ(out.status, 0) << out.err;
    const testing::PoseRead csv = testing::readPose("csv", dir.file("pose.csv"));
    const testing::PoseRead hdf = testing::readPose("h5", dir.file("pose.h5"));
    ASSERT_EQ(csv.status, 0) << csv.output;
    ASSERT_EQ(hdf.status, 0) << hdf.output;
    EXPECT_EQ(hdf.headers.at("track_names"), "arena1 arena2 arena3");
    // Three tracks, two coordinates, two nodes and all 16 frames. The empty well keeps its track.
    EXPECT_EQ(hdf.headers.at("shape"), "3 2 2 16");
    EXPECT_EQ(csv.headers.at("bodyparts"),
              "arena1_head arena1_tail arena2_head arena2_tail arena3_head arena3_tail");

    std::set<int> lost[3];
    std::istringstream table(readFile(dir.file("out/plate.avi_arenas.csv")));
    std::string line;
    std::getline(table, line);  // arena,frame,head_x,head_y,tail_x,tail_y,lost
    while (std::getline(table, line)) {
        // Spaces in place of commas let the stream split the row into numbers.
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream fields(line);
        int arena = 0, frame = 0, x = 0, flagged = 0;
        // The four coordinates are read into x only to step over them. A row such as 2,0,5,5,5,5,1
        // puts frame 0 into lost[1].
        fields >> arena >> frame >> x >> x >> x >> x >> flagged;
        if (flagged) lost[arena - 1].insert(frame);
    }
    // The first and the last frame stand for the whole run. This also shows that the table was
    // read, since an empty one would leave each set empty.
    ASSERT_TRUE(lost[1].count(0) && lost[1].count(15)) << "the empty well is lost throughout";
    for (int n = 0; n < 3; ++n) {
        const std::string track = "arena" + std::to_string(n + 1);
        // The file name is built from the index counted from 0, while the track name above counts
        // from 1.
        const std::string result =
            readFile(dir.file("out/" + arenaTrackingResultName("plate.avi", n, false)));
        for (const auto& mismatch :
             testing::poseMismatches(csv, track + "_head", track + "_tail", result, lost[n]))
            ADD_FAILURE() << "CSV: " << mismatch;
        for (const auto& mismatch :
             testing::poseMismatches(hdf, track + "/head", track + "/tail", result, lost[n]))
            ADD_FAILURE() << "HDF5: " << mismatch;
    }
}

// With several videos a pose option names an existing folder, and each video gets a file named
// after it there. The cases expect status 2 for a command line that cannot be used and 1 for a
// target whose folder is missing.
TEST_F(PoseRun, PoseFilesOfSeveralVideosGoToFoldersAndAnUnwritableOneWritesNothing) {
    fs::copy_file(video, dir.file("other.avi"));
    fs::create_directories(dir.file("poses"));
    const std::string both = video + " " + dir.file("other.avi") + " --quiet --out " + dir.path();
    const struct {
        std::string args;
        int status;
        std::string says;
        std::vector<std::string> files;  // written, in dir
    } cases[] = {
        {both + " --pose-csv " + dir.file("poses") + " --pose-h5 " + dir.file("poses"),
         0,
         "",
         {"poses/fish.avi_pose.csv", "poses/fish.avi_pose.h5", "poses/other.avi_pose.csv",
          "poses/other.avi_pose.h5"}},
        {both + " --pose-h5 " + dir.file("one.h5"), 2, "must be an existing folder", {}},
        {video + " --quiet --out " + dir.file("r.txt") + " --pose-h5 " + dir.file("missing/p.h5"),
         1,
         "missing does not exist",
         {}},
        {video + " --pose-csv", 2, "--pose-csv needs a file name", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto out = runVelkorTrack(dir, c.args);
        EXPECT_EQ(out.status, c.status) << out.err;
        EXPECT_NE(out.err.find(c.says), std::string::npos) << out.err;
        for (const std::string& file : c.files) {
            // The reader is picked by the file's ending, so each listed file must be readable in
            // its own format, not merely exist.
            const testing::PoseRead read =
                testing::readPose(file.ends_with(".h5") ? "h5" : "csv", dir.file(file));
            EXPECT_EQ(read.status, 0) << file << "\n" << read.output;
        }
        if (c.status != 0) {
            // In the case that names r.txt, that file itself could have been written. Its absence
            // shows that a bad pose path also holds back the result file.
            EXPECT_FALSE(fs::exists(dir.file("r.txt"))) << "a failed run writes nothing";
        }
    }
}

}  // namespace
}  // namespace velkor
