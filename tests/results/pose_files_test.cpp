/*
 * Checks the pose export by a round trip: arenas, a frame range and optional joints become a
 * table, the table becomes CSV text and HDF5 bytes, and both are read back through readPose. Heads
 * and tails are compared with the tracking result text for the same range, and inner joints with
 * the points the data was built from. TwoArenas supplies tracks with lost, untracked and jointless
 * frames. The two formats count frames differently: CSV points are looked up by video frame, HDF5
 * points by their offset from the start of the range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "results/atomic_file.h"
#include "results/pose_files.h"
#include "support/pose_reader.h"
#include "support/test_video.h"

namespace velkor {
namespace {

using testing::PoseRead;
using testing::readPose;
using testing::TempDir;

// Two arenas over frames 0-7. The first tracked every frame, lost frame 3, and has joints of
// five points on frames 2, 4 and 5 and of four points on frame 6; the second tracked frames 0-5
// only and lost frames 2 and 5.
struct TwoArenas {
    std::vector<Arena> arenas = std::vector<Arena>(2);
    // Holds one entry for two arenas, so the second arena has no joints at all.
    std::vector<FrameJoints> joints = std::vector<FrameJoints>(1);
    std::set<int> untracked[2] = {{}, {6, 7}};

    TwoArenas() {
        for (int a = 0; a < 2; ++a) {
            TrackResults& r = arenas[a].results;
            arenas[a].aquarium.aquabox = cv::Rect(160 * a, 0, 150, 120);
            // Points are stored even for untracked frames; just the marks are withheld, so the
            // export has to go by the marks. For a = 1 and f = 5 the head is (185, 25) and the
            // tail (210, 55).
            for (int f = 0; f < 8; ++f) {
                r.heads[f] = cv::Point(160 * a + 10 + 3 * f, 20 + f);
                r.tails[f] = cv::Point(160 * a + 40 + 2 * f, 60 - f);
                if (!untracked[a].count(f)) r.head_marked.insert(f), r.tail_marked.insert(f);
            }
            // The second list is deliberately unsorted: lost frames have to be found whatever
            // their order.
            r.suspecious_frame = a == 0 ? std::vector<int>{3} : std::vector<int>{5, 2};
        }
        for (int f : {2, 4, 5}) joints[0][f] = fiveJoints(f);
        // Four points do not fit the five-point layout of the other frames, so the inner joints of
        // frame 6 are expected as NaN.
        joints[0][6] = {{0, 0}, {1.5, 1}, {2.5, 2}, {3, 3}};
    }

    // Runs from head to tail. The offsets are multiples of 1/8, which doubles hold exactly, so the
    // test can compare with EXPECT_EQ. Frame 4 gives (22, 24), (29.25, 24.5), (36.5, 22.875),
    // (43.75, 24.5), (48, 56).
    std::vector<cv::Point2d> fiveJoints(int f) const {
        const cv::Point h = arenas[0].results.headAt(f), t = arenas[0].results.tailAt(f);
        return {h, {h.x + 7.25, h.y + 0.5}, {h.x + 14.5, h.y - 1.125}, {h.x + 21.75, h.y + f / 8.0}, t};
    }

    // Joins the untracked and the lost frames, as both must read back as missing: {3} for the
    // first arena and {2, 5, 6, 7} for the second.
    std::set<int> missing(int a) const {
        std::set<int> m = untracked[a];
        m.insert(arenas[a].results.suspecious_frame.begin(), arenas[a].results.suspecious_frame.end());
        return m;
    }
};

// Returns the path even if the write failed, as EXPECT does not stop the test; the reader's status
// then shows the failure as well.
std::string written(const TempDir& dir, const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(writeFileChecked(dir.file(name), bytes).ok());
    return dir.file(name);
}

TEST(PoseFiles, TwoArenasReadBackAsTheirResultFilesWithLostFramesAndJoints) {
    TempDir dir;
    const TwoArenas s;
    const FrameRange range{true, false, 2, 6};
    const PoseTable table = poseTable(s.arenas, range, s.joints);
    const PoseH5 h5 = poseH5File(table);
    // Has to hold before h5.bytes is written to disk below.
    ASSERT_TRUE(h5.ok()) << h5.error;
    const PoseRead csv = readPose("csv", written(dir, "pose.csv", poseCsvText(table)));
    const PoseRead hdf = readPose("h5", written(dir, "pose.h5", h5.bytes));
    ASSERT_EQ(csv.status, 0) << csv.output;
    ASSERT_EQ(hdf.status, 0) << hdf.output;

    EXPECT_EQ(csv.headers.at("scorers"), "velkor");
    EXPECT_EQ(csv.headers.at("bodyparts"),
              "arena1_head arena1_joint1 arena1_joint2 arena1_joint3 arena1_tail "
              "arena2_head arena2_joint1 arena2_joint2 arena2_joint3 arena2_tail");
    EXPECT_EQ(csv.headers.at("coords"), "x y likelihood");
    EXPECT_EQ(csv.headers.at("index"), "2 3 4 5 6");
    EXPECT_EQ(hdf.headers.at("dtype"), "float64 float64");
    // Tracks, coordinates, nodes, frames: two arenas, x and y, five body parts, and the five
    // frames 2 to 6.
    EXPECT_EQ(hdf.headers.at("shape"), "2 2 5 5");
    EXPECT_EQ(hdf.headers.at("node_names"), "head joint1 joint2 joint3 tail");
    EXPECT_EQ(hdf.headers.at("track_names"), "arena1 arena2");

    for (int a = 0; a < 2; ++a) {
        const std::string track = "arena" + std::to_string(a + 1);
        const std::string result_file =
            trackingResultFileText(s.arenas[a].aquarium, s.arenas[a].results, range, '\t');
        for (const auto& mismatch :
             testing::poseMismatches(csv, track + "_head", track + "_tail", result_file, s.missing(a)))
            ADD_FAILURE() << "CSV: " << mismatch;
        // The trailing 2 is the first frame of the range, needed because HDF5 position 0 stands
        // for video frame 2.
        for (const auto& mismatch :
             testing::poseMismatches(hdf, track + "/head", track + "/tail", result_file, s.missing(a), 2))
            ADD_FAILURE() << "HDF5: " << mismatch;
    }

    // The inner joints where the first arena has five of them; NaN with score 0 elsewhere: a
    // lost frame, a frame of another count, a frame or an arena without joints.
    for (int f = 2; f <= 6; ++f) {
        for (int a = 0; a < 2; ++a) {
            const bool has = a == 0 && (f == 2 || f == 4 || f == 5);
            for (int j = 1; j <= 3; ++j) {
                const std::string part = "joint" + std::to_string(j);
                const std::string track = "arena" + std::to_string(a + 1);
                // The same point under two keys: for frame 4 the CSV has arena1_joint1 at 4, the
                // HDF5 file arena1/joint1 at 2.
                const PoseRead::Point points[] = {csv.points.at({track + "_" + part, f}),
                                                  hdf.points.at({track + "/" + part, f - 2})};
                for (const PoseRead::Point& p : points) {
                    SCOPED_TRACE(track + " " + part + " frame " + std::to_string(f));
                    if (has) {
                        const cv::Point2d expected = s.fiveJoints(f)[j];
                        EXPECT_EQ(p.x, expected.x);
                        EXPECT_EQ(p.y, expected.y);
                        EXPECT_EQ(p.score, 1.0);
                    } else {
                        // NaN is unequal even to itself, so EXPECT_EQ could not check it.
                        EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y));
                        EXPECT_EQ(p.score, 0.0);
                    }
                }
            }
        }
    }
}

// One arena is the track "fish" and its CSV body parts carry no track name; a range without
// frames still gives files that read, as headers over no row.
TEST(PoseFiles, OneArenaIsTheFishAndAnEmptyRangeStillReads) {
    TempDir dir;
    const TwoArenas s;
    // Takes the second arena, which becomes the sole track, and passes no joints below, so the
    // table has just a head and a tail. Its frames 2, 5, 6 and 7 are still expected as missing.
    const std::vector<Arena> one = {s.arenas[1]};
    struct Case {
        FrameRange range;
        const char* index;
        const char* shape;
    };
    // The second range starts at 5 and ends at 3, so it has no frames: the index is empty and the
    // last dimension is 0, while the tracks and nodes stay.
    for (const Case& c : {Case{{true, false, 0, 7}, "0 1 2 3 4 5 6 7", "1 2 2 8"},
                          Case{{true, false, 5, 3}, "", "1 2 2 0"}}) {
        SCOPED_TRACE(c.shape);
        const PoseTable table = poseTable(one, c.range);
        const PoseH5 h5 = poseH5File(table);
        ASSERT_TRUE(h5.ok()) << h5.error;
        const PoseRead csv = readPose("csv", written(dir, "fish.csv", poseCsvText(table)));
        const PoseRead hdf = readPose("h5", written(dir, "fish.h5", h5.bytes));
        ASSERT_EQ(csv.status, 0) << csv.output;
        ASSERT_EQ(hdf.status, 0) << hdf.output;
        EXPECT_EQ(csv.headers.at("bodyparts"), "head tail");
        EXPECT_EQ(csv.headers.at("index"), c.index);
        EXPECT_EQ(hdf.headers.at("shape"), c.shape);
        EXPECT_EQ(hdf.headers.at("track_names"), "fish");
        const std::string result_file = trackingResultFileText(one[0].aquarium, one[0].results, c.range, ',');
        for (const auto& mismatch : testing::poseMismatches(csv, "head", "tail", result_file, s.missing(1)))
            ADD_FAILURE() << "CSV: " << mismatch;
        for (const auto& mismatch :
             testing::poseMismatches(hdf, "fish/head", "fish/tail", result_file, s.missing(1), c.range.first))
            ADD_FAILURE() << "HDF5: " << mismatch;
    }
}

}  // namespace
}  // namespace velkor
