#include "analysis/arena_analysis.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "analysis/run_analysis.h"

namespace velkor {
namespace {

// Three arenas side by side in a 300 x 120 frame, 75 frames at the default 30 frames per second
// (no capture), so 1 s bins hold 30 frames and the third holds the last 15.
//  1: 100 x 100 px at 50 x 50 mm; the head moves 1 px (0.5 mm) right every frame, so 15 mm/s;
//     frames 50 to 52 are lost and bridged by one 2 mm step on frame 53.
//  2: the fish never moves; frames 40 to 44 are lost.
//  3: a round well at 1 mm per pixel; 2 mm a frame up to frame 30, still from then on.
class ThreeArenas : public ::testing::Test {
protected:
    void SetUp() override {
        video.filename_nopath = "plate.avi";
        video.width0 = 300;
        video.height0 = 120;
        video.num_frames = kFrames;
        arenas.resize(3);
        const cv::Point real[] = {{50, 50}, {100, 100}, {100, 100}};
        for (int n = 0; n < 3; ++n) {
            Arena& a = arenas[static_cast<std::size_t>(n)];
            a.aquarium.aquabox = cv::Rect(100 * n, 0, 100, 100);
            a.aquarium.boxarea_realsize = real[n];
            a.results = TrackResults::empty(kFrames);
        }
        arenas[2].shape = ArenaShape::Circle;
        for (int f = 0; f < kFrames; ++f) {
            put(0, f, {10 + f, 50});
            put(1, f, {150, 50});
            put(2, f, {210 + 2 * std::min(f, 30), 50});
        }
        arenas[0].results.suspecious_frame = {50, 51, 52};
        arenas[1].results.suspecious_frame = {44, 40, 41, 42, 43};
    }
    void put(int arena, int f, cv::Point head) {
        TrackResults& r = arenas[static_cast<std::size_t>(arena)].results;
        r.heads[f] = head;
        r.tails[f] = head - cv::Point(10, 0);
        r.head_marked.insert(f);
        r.tail_marked.insert(f);
    }
    std::vector<Measures> measure() const { return measureArenas(video, arenas, {}, {}); }

    static constexpr int kFrames = 75;
    VideoState video;
    std::vector<Arena> arenas;
};

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) out.push_back(field);
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

TEST_F(ThreeArenas, EachArenaIsMeasuredInItsOwnBoxAndScale) {
    const std::vector<Measures> m = measure();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].frames.front().head_mm, cv::Point2d(5.0, 25.0));
    EXPECT_EQ(m[2].frames.front().head_mm, cv::Point2d(10.0, 50.0));
    EXPECT_NEAR(m[0].summary.distance_mm, 37.0, 1e-9);
    EXPECT_NEAR(m[1].summary.distance_mm, 0.0, 1e-12);
    EXPECT_NEAR(m[2].summary.distance_mm, 60.0, 1e-9);
    EXPECT_EQ(m[1].summary.frames_lost, 5);
    // Each arena's own table is the one-arena table of that arena's results.
    EXPECT_EQ(frameMeasuresCsv("plate.avi", m[2]),
              frameMeasuresCsv("plate.avi", measureRun(video, arenas[2], {}, {})));
}

TEST_F(ThreeArenas, ActivityBinsSplitDistanceActiveTimeAndLostFrames) {
    // Arena 3's step onto frame 30 belongs to the second bin; it keeps moving (smoothed speed above
    // 2 mm/s) up to frame 32, and from frame 33 it is immobile for well over a second.
    EXPECT_EQ(activityCsv(measure(), 30.0, 1.0),
              "arena,bin_start_s,distance_mm,active_s,lost_frames,sleep_s,sleep_bouts\r\n"
              "1,0,14.500,1.000,0,0.000,0\r\n"
              "1,1,15.000,0.900,3,0.000,0\r\n"
              "1,2,7.500,0.500,0,0.000,0\r\n"
              "2,0,0.000,0.000,0,0.000,0\r\n"
              "2,1,0.000,0.000,5,0.000,0\r\n"
              "2,2,0.000,0.000,0,0.000,0\r\n"
              "3,0,58.000,1.000,0,0.000,0\r\n"
              "3,1,2.000,0.100,0,0.000,0\r\n"
              "3,2,0.000,0.000,0,0.000,0\r\n");
    // Bins longer than the run give one bin; half-second bins start at 0.5 s steps.
    EXPECT_EQ(activityBins(measure()[0], 30.0, 60.0).size(), 1u);
    const std::vector<ActivityBin> halves = activityBins(measure()[0], 30.0, 0.5);
    ASSERT_EQ(halves.size(), 5u);
    EXPECT_EQ(halves[3].start_s, 1.5);
    EXPECT_EQ(halves[4].lost_frames, 0);
    EXPECT_EQ(halves[3].lost_frames, 3);
    for (double bad : {0.0, -1.0, std::nan("")}) EXPECT_TRUE(activityBins(measure()[0], 30.0, bad).empty());
}

// Sleep is a still stretch of a minute or more: each frame of it counts in its bin, and the
// stretch once, in the bin where it starts; a shorter stretch or one broken by a lost frame is no
// sleep.
TEST(Sleep, StillStretchesOfAMinuteOrMoreCountPerBin) {
    struct Case {
        const char* name;
        int still_from, still_to;  // frames at 10 fps, inclusive
        int lost;                  // a lost frame, or -1
        std::vector<double> sleep_s;
        std::vector<int> bouts;
    };
    // 1500 frames at 10 fps in 50 s bins (500 frames).
    const Case cases[] = {
        {"70 s from 30 s on", 300, 999, -1, {20.0, 50.0, 0.0}, {1, 0, 0}},
        {"59.9 s: not yet sleep", 300, 898, -1, {0.0, 0.0, 0.0}, {0, 0, 0}},
        {"broken by a lost frame", 300, 999, 650, {0.0, 0.0, 0.0}, {0, 0, 0}},
        {"the whole run", 0, 1499, -1, {50.0, 50.0, 50.0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Measures m;
        for (int f = 0; f < 1500; ++f) {
            FrameMeasure frame;
            frame.frame = f;
            frame.usable = f != c.lost;
            frame.still = frame.usable && f >= c.still_from && f <= c.still_to;
            m.frames.push_back(frame);
        }
        const std::vector<ActivityBin> bins = activityBins(m, 10.0, 50.0);
        ASSERT_EQ(bins.size(), 3u) << c.name;
        for (std::size_t b = 0; b < 3; ++b) {
            EXPECT_NEAR(bins[b].sleep_s, c.sleep_s[b], 1e-6) << c.name << " bin " << b;
            EXPECT_EQ(bins[b].sleep_bouts, c.bouts[b]) << c.name << " bin " << b;
        }
    }
}

TEST_F(ThreeArenas, ActiveTimeIsTheUsableTimeThatIsNotImmobile) {
    for (const Measures& m : measure()) {
        double active = 0.0;
        for (const ActivityBin& b : activityBins(m, 30.0, 0.7)) active += b.active_s;
        EXPECT_NEAR(active, m.summary.duration_s - m.summary.immobile_s, 1e-9);
    }
}

// Each arena's fish is still on its own: the swimmer never, the one that never moves in every
// usable frame (its lost frames split it into stretches too short to freeze), the third from when
// it stops; the summary rows carry each arena's own values.
TEST_F(ThreeArenas, EachArenaIsStillOnItsOwn) {
    const std::vector<Measures> m = measure();
    EXPECT_EQ(m[0].summary.still_s, 0.0);
    EXPECT_NEAR(m[1].summary.still_s, 70 / 30.0, 1e-9);
    EXPECT_EQ(m[1].summary.freezing_episodes, 0);
    EXPECT_FALSE(m[1].frames[42].still);
    EXPECT_NEAR(m[2].summary.still_s, 45 / 30.0, 0.15);
    EXPECT_TRUE(m[2].frames[74].still);
    EXPECT_FALSE(m[2].frames[10].still);
    const std::vector<std::string> rows = lines(arenaSummaryCsv("plate.avi", m, 30.0, 60.0));
    const std::vector<std::string> header = splitCsv(rows[0]);
    const auto still =
        static_cast<std::size_t>(std::find(header.begin(), header.end(), "still_s") - header.begin());
    ASSERT_LT(still, header.size());
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_EQ(splitCsv(rows[n + 1])[still], csvNumber(m[n].summary.still_s));
}

TEST_F(ThreeArenas, TheSummaryHasARowPerArenaWithItsBins) {
    const std::vector<Measures> m = measure();
    const std::vector<std::string> rows = lines(arenaSummaryCsv("plate, A.avi", m, 30.0, 1.0));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> header = splitCsv(rows[0]);
    EXPECT_EQ(rows[0], "video,arena," + summaryCsvColumns(0) +
                           ",bin_0s_distance_mm,bin_0s_active_s,bin_1s_distance_mm,bin_1s_active_s,"
                           "bin_2s_distance_mm,bin_2s_active_s,sleep_s,sleep_bouts");
    const auto column = [&header](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    for (int n = 0; n < 3; ++n) {
        const std::string& row = rows[static_cast<std::size_t>(n) + 1];
        const std::string lead = "\"plate, A.avi\"," + std::to_string(n + 1) + ",";
        ASSERT_EQ(row.rfind(lead, 0), 0u) << row;
        const std::vector<std::string> f = splitCsv(row.substr(lead.size()));
        // The fields after the video's and the arena's, against the header without those two.
        ASSERT_EQ(f.size(), header.size() - 2) << row;
        EXPECT_EQ(row.substr(lead.size(), summaryCsvValues(m[n].summary).size()),
                  summaryCsvValues(m[n].summary));
        const auto at = [&](const std::string& name) { return f[column(name) - 2]; };
        const std::vector<ActivityBin> bins = activityBins(m[n], 30.0, 1.0);
        EXPECT_EQ(at("distance_mm"), csvNumber(m[n].summary.distance_mm));
        EXPECT_EQ(at("bin_1s_distance_mm"), csvNumber(bins[1].distance_mm));
        EXPECT_EQ(at("bin_2s_active_s"), csvNumber(bins[2].active_s));
    }
}

TEST_F(ThreeArenas, ThePlatePictureColoursArenasByDistanceAndNumbersThem) {
    BackgroundState floor;
    floor.bcgdImg = cv::Mat(120, 300, CV_8UC1, cv::Scalar(77));
    const cv::Mat plate = platePicture(video, floor, arenas, measure());
    ASSERT_EQ(plate.type(), CV_8UC3);
    ASSERT_EQ(plate.rows, 120);
    ASSERT_GT(plate.cols, 300);  // the colour bar lies beside the frame

    // The palette: the farthest arena (3, 60 mm) at its top, arena 2 (no distance) at its bottom,
    // arena 1 (37 mm) in between.
    cv::Mat ramp(1, 256, CV_8UC1), palette;
    for (int i = 0; i < 256; ++i) ramp.at<uchar>(0, i) = static_cast<uchar>(i);
    cv::applyColorMap(ramp, palette, cv::COLORMAP_VIRIDIS);
    const int expected[] = {static_cast<int>(std::lround(37.0 / 60.0 * 255)), 0, 255};
    for (int n = 0; n < 3; ++n) {
        const cv::Point inside(100 * n + 50, 20);  // above the number
        EXPECT_EQ(plate.at<cv::Vec3b>(inside), palette.at<cv::Vec3b>(0, expected[n])) << "arena " << n + 1;
        // The number: the middle of the arena holds ink of another colour than the fill.
        const cv::Mat middle = plate(cv::Rect(100 * n + 40, 40, 20, 20));
        cv::Mat fill_coloured;
        cv::inRange(middle, palette.at<cv::Vec3b>(0, expected[n]), palette.at<cv::Vec3b>(0, expected[n]),
                    fill_coloured);
        EXPECT_LT(cv::countNonZero(fill_coloured), 400 - 10) << "arena " << n + 1;
    }
    // The background shows around the arenas and in the corners of the round well.
    EXPECT_EQ(plate.at<cv::Vec3b>(110, 150), cv::Vec3b(77, 77, 77));
    EXPECT_EQ(plate.at<cv::Vec3b>(3, 203), cv::Vec3b(77, 77, 77));
    EXPECT_EQ(plate.at<cv::Vec3b>(3, 103), palette.at<cv::Vec3b>(0, 0));
}

TEST(ArenaFileNames, BesideTheVideoAndBesideANamedMeasuresFile) {
    const std::pair<std::string, std::string> cases[] = {
        {arenaMeasuresName("plate.mp4", 0), "plate.mp4_arena01_measures.csv"},
        {arenaMeasuresName("plate.mp4", 95), "plate.mp4_arena96_measures.csv"},
        {activityName("plate.mp4"), "plate.mp4_activity.csv"},
        {plateName("plate.mp4"), "plate.mp4_plate.png"},
        {arenaMeasuresPathFor("/out/run_measures.csv", 6), "/out/run_arena07_measures.csv"},
        {arenaMeasuresPathFor("/out/table.csv", 6), "/out/table_arena07.csv"},
        {arenaMeasuresPathFor("/out.d/table", 6), "/out.d/table_arena07"},
        {activityPathFor("/out/run_measures.csv"), "/out/run_activity.csv"},
        {activityPathFor("/out/table.txt"), "/out/table_activity.txt"},
        {platePathFor("/out/run_measures.csv"), "/out/run_plate.png"},
        {platePathFor("/out/table.csv"), "/out/table_plate.png"},
        {platePathFor("/out/.hidden"), "/out/.hidden_plate.png"},
    };
    for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace velkor
