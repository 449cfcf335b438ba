#include "analysis/measures.h"

#include <cmath>

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Aquarium 400 x 400 px at (100, 50), 200 x 200 mm: 0.5 mm per pixel. At 10 frames per second the
// head runs a 200 px square clockwise from (200, 150), 4 px (2 mm) per frame, so 20 mm/s; one side
// takes 50 frames and frame 200 is back at the start. The tail trails 10 px to the left, so the
// body centre runs the same square 5 px to the left.
cv::Point squareHead(int f) {
    const int side = f / 50, along = 4 * (f % 50);
    switch (side) {
    case 0: return {200 + along, 150};
    case 1: return {400, 150 + along};
    case 2: return {400 - along, 350};
    case 3: return {200, 350 - along};
    default: return {200, 150};
    }
}

class SquarePath : public ::testing::Test {
protected:
    void SetUp() override {
        for (int f = 0; f <= 200; ++f) {
            heads[f] = squareHead(f);
            tails[f] = squareHead(f) - cv::Point(10, 0);
        }
        input.scale = {cv::Rect(100, 50, 400, 400), cv::Point(200, 200)};
        input.fps = 10.0;
        input.range = {0, 200};
        input.settings.wall_zone_mm = 50.0;
        input.rois = {cv::Rect(350, 100, 100, 100), cv::Rect(150, 100, 100, 100), cv::Rect(0, 0, 20, 20)};
        input.reference_px = cv::Point(300, 250);
    }
    FramePoints heads, tails;
    MeasureInput input;
};

TEST_F(SquarePath, DistanceSpeedWallAndRoisAreExact) {
    // Frames 120 to 124 are lost on the bottom side; the straight bridge over them is exact.
    std::vector<int> flagged = {120, 121, 122, 123, 124};
    const Measures m = measureTrack(heads, tails, flagged, input);
    const MeasureSummary& s = m.summary;
    EXPECT_EQ(s.frames, 201);
    EXPECT_EQ(s.frames_used, 196);
    EXPECT_EQ(s.frames_lost, 5);
    EXPECT_NEAR(s.distance_mm, 400.0, 1e-9);
    EXPECT_NEAR(s.mean_speed_mm_s, 20.0, 1e-9);
    EXPECT_NEAR(s.max_speed_mm_s, 20.0, 1e-9);
    EXPECT_NEAR(s.immobile_s, 0.0, 1e-12);
    // Within 50 mm of a wall: the top, bottom and left sides (frames 0-50 and 100-200) less the
    // 5 lost frames; on the right side the centre stays 52.5 mm from the right wall.
    EXPECT_NEAR(s.wall_zone_s, 14.7, 1e-9);
    ASSERT_EQ(s.rois.size(), 3u);
    // ROI 1 holds the head on frames 38 to 62.
    EXPECT_NEAR(s.rois[0].time_s, 2.5, 1e-9);
    EXPECT_EQ(s.rois[0].entries, 1);
    EXPECT_NEAR(s.rois[0].latency_s, 3.8, 1e-9);
    // ROI 2 holds the start: frames 0 to 12, left and entered again at 188 to 200.
    EXPECT_NEAR(s.rois[1].time_s, 2.6, 1e-9);
    EXPECT_EQ(s.rois[1].entries, 2);
    EXPECT_NEAR(s.rois[1].latency_s, 0.0, 1e-12);
    EXPECT_EQ(s.rois[2].entries, 0);
    EXPECT_TRUE(std::isnan(s.rois[2].latency_s));
    EXPECT_TRUE(std::isnan(s.mean_curvature_deg));

    ASSERT_EQ(m.frames.size(), 201u);
    const FrameMeasure& first = m.frames[0];
    EXPECT_EQ(first.head_mm, cv::Point2d(50, 50));
    EXPECT_EQ(first.centre_mm, cv::Point2d(47.5, 50));
    EXPECT_NEAR(first.reference_mm, std::hypot(50.0, 50.0), 1e-9);  // head to the reference at (100, 100) mm
    EXPECT_NEAR(first.heading_deg, 0.0, 1e-12);
    EXPECT_NEAR(first.speed_mm_s, 20.0, 1e-9);
    EXPECT_TRUE(std::isnan(first.step_mm));
    EXPECT_FALSE(m.frames[122].usable);
    EXPECT_TRUE(std::isnan(m.frames[122].speed_mm_s));
    EXPECT_NEAR(m.frames[125].step_mm, 12.0, 1e-9);
    EXPECT_NEAR(m.frames[125].speed_mm_s, 20.0, 1e-9);
    EXPECT_NEAR(m.frames[75].wall_mm, 52.5, 1e-9);
}

TEST_F(SquarePath, JointsMoveTheCentreAndGiveCurvature) {
    std::map<int, std::vector<cv::Point2d>> joints;
    for (int f = 0; f <= 200; ++f) {
        const cv::Point2d h(heads[f]);
        joints[f] = {h, h + cv::Point2d(-10, 0), h + cv::Point2d(-10, 10)};  // bent by 90 degrees
    }
    const Measures m = measureTrack(heads, tails, {}, input, joints);
    EXPECT_NEAR(m.summary.mean_curvature_deg, 90.0, 1e-9);
    const cv::Point2d centre_px = cv::Point2d(200 - 20.0 / 3, 150 + 10.0 / 3);
    EXPECT_NEAR(m.frames[0].centre_mm.x, (centre_px.x - 100) / 2, 1e-9);
    EXPECT_NEAR(m.frames[0].centre_mm.y, (centre_px.y - 50) / 2, 1e-9);
    EXPECT_NEAR(m.summary.distance_mm, 400.0, 1e-9);
}

TEST_F(SquarePath, ImmobilityNeedsTheMinimumDuration) {
    struct Case {
        int still_frames;  // the fish waits at the start before it swims
        double immobile_s;
    };
    // With a 5-frame moving average the last 2 still frames already see the swim's speed.
    const Case cases[] = {{30, 2.8}, {12, 1.0}, {11, 0.0}, {1, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.still_frames);
        FramePoints h, t;
        for (int f = 0; f <= 100; ++f) {
            h[f] = squareHead(std::max(0, f - c.still_frames + 1));
            t[f] = h[f] - cv::Point(10, 0);
        }
        input.range = {0, 100};
        EXPECT_NEAR(measureTrack(h, t, {}, input).summary.immobile_s, c.immobile_s, 1e-9);
    }
}

TEST(Measures, HeadingFollowsTheMathematicalConvention) {
    struct Case {
        cv::Point2d head;
        double deg;
    };
    const Case cases[] = {{{1, 0}, 0},    {{1, -1}, 45}, {{0, -1}, 90},
                          {{-1, 0}, 180}, {{0, 1}, 270}, {{1, 1}, 315}};
    for (const Case& c : cases) EXPECT_NEAR(headingDegrees({0, 0}, c.head), c.deg, 1e-12) << c.head;
}

TEST(Measures, MillimetresFromTheAquariumBox) {
    const AquariumScale scale{cv::Rect(100, 50, 400, 400), cv::Point(150, 150)};
    EXPECT_EQ(scale.toMm({200, 150}), cv::Point2d(37.5, 37.5));
    EXPECT_EQ(scale.toMm({100, 50}), cv::Point2d(0, 0));
    EXPECT_EQ(scale.toMm({500, 450}), cv::Point2d(150, 150));
}

// A round well's wall is its rim: a fish near the corner of its square cell is not near the wall.
TEST(Measures, RoundWellsMeasureTheWallToTheirRim) {
    struct Case {
        cv::Point centre_px;
        double box_wall_mm, rim_mm;
    };
    // A 16 mm well in a 160-pixel cell: 10 pixels to the millimetre.
    const Case cases[] = {
        {{80, 80}, 8.0, 8.0},                         // the middle
        {{80, 10}, 1.0, 1.0},                         // by the top of the rim
        {{30, 30}, 3.0, 8.0 - std::hypot(5.0, 5.0)},  // towards the corner, inside the rim
        {{10, 10}, 1.0, 8.0 - std::hypot(7.0, 7.0)},  // in the corner, outside the rim
    };
    for (const Case& c : cases) {
        for (const bool round : {false, true}) {
            MeasureInput in;
            in.scale = {cv::Rect(0, 0, 160, 160), cv::Point(16, 16), round};
            in.range = {0, 0};
            in.settings.wall_zone_mm = 2.0;
            // Head and tail either side of the centre.
            const FramePoints h = {{0, c.centre_px + cv::Point(2, 0)}},
                              t = {{0, c.centre_px - cv::Point(2, 0)}};
            const Measures m = measureTrack(h, t, {}, in);
            ASSERT_EQ(m.frames.size(), 1u);
            const double wall = round ? c.rim_mm : c.box_wall_mm;
            EXPECT_NEAR(m.frames[0].wall_mm, wall, 1e-9) << c.centre_px << (round ? " round" : " square");
            EXPECT_EQ(m.summary.wall_zone_s > 0, wall <= 2.0)
                << c.centre_px << (round ? " round" : " square");
        }
    }
}

TEST(Measures, NoScaleOrEmptyRangeMeasuresNothing) {
    FramePoints h = {{0, {1, 1}}}, t = {{0, {2, 2}}};
    MeasureInput in;
    in.range = {0, 0};
    const Measures m = measureTrack(h, t, {}, in);
    EXPECT_EQ(m.summary.frames_used, 0);
    EXPECT_EQ(m.summary.frames_lost, 1);
    in.scale = {cv::Rect(0, 0, 10, 10), cv::Point(5, 5)};
    in.range = {3, 1};
    EXPECT_EQ(measureTrack(h, t, {}, in).frames.size(), 0u);
}

TEST_F(SquarePath, CsvTablesHaveOneHeaderAndCrLfRows) {
    const Measures m = measureTrack(heads, tails, {7}, input);
    const std::string table = frameMeasuresCsv("clip, one.avi", m);
    int lines = 0;
    for (std::size_t p = 0; (p = table.find('\n', p)) != std::string::npos; ++p) {
        ASSERT_GT(p, 0u);
        EXPECT_EQ(table[p - 1], '\r');
        ++lines;
    }
    EXPECT_EQ(lines, 202);
    EXPECT_EQ(table.substr(0, 12), "video,frame,");
    EXPECT_NE(table.find("\r\n\"clip, one.avi\",0,50.000,50.000,47.500,50.000,,20.000,47.500,"),
              std::string::npos);
    EXPECT_NE(table.find("\r\n\"clip, one.avi\",7,,,,,,,,,,,1,,0\r\n"), std::string::npos);
    EXPECT_NE(table.find(",curvature_deg,lost,tail_angle_deg,still\r\n"), std::string::npos);

    const std::string header = summaryCsvHeader(3), row = summaryCsvRow("a.avi", m.summary);
    auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
    EXPECT_EQ(fields(header), fields(row));
    EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
    EXPECT_EQ(row.substr(0, 20), "a.avi,201,200,1,20.0");
    EXPECT_NE(header.find(",mean_curvature_deg,bouts,bout_rate_per_min,mean_bout_duration_s,mean_interbout_s,"
                          "still_s,freezing_episodes,freezing_total_s,freezing_longest_s,roi1_"),
              std::string::npos);
    // The square path never stops: no still time and no freezing.
    EXPECT_NE(row.find(",0.000,0,0.000,0.000,"), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
    EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 1);
}

// A fish that rests in place, then swims off at 4 px per frame, seen at 30 frames per second;
// its head and tail come in whole pixels with Gaussian jitter, as a tracker gives them.
struct StillCase {
    const char* name;
    double jitter_px;  // per axis
    double creep_px;   // per frame while "resting"; 0: truly still
    int rest_frames;   // then swimming to frame 299
    double still_s;    // expected still time
    int episodes;      // freezing episodes (still for 2 s)
};

class StillTrack : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillTrack, StillnessComesFromTheFishNotFromTheScale) {
    const StillCase& c = GetParam();
    cv::RNG rng(11);
    FramePoints heads, tails;
    for (int f = 0; f < 300; ++f) {
        const double x = 200 + (f < c.rest_frames ? c.creep_px * f
                                                  : c.creep_px * c.rest_frames + 4.0 * (f - c.rest_frames));
        const cv::Point2d head(x + rng.gaussian(c.jitter_px), 300 + rng.gaussian(c.jitter_px));
        heads[f] = cv::Point(cvRound(head.x), cvRound(head.y));
        tails[f] = cv::Point(cvRound(head.x - 40 + rng.gaussian(c.jitter_px)),
                             cvRound(head.y + rng.gaussian(c.jitter_px)));
    }
    std::vector<double> still_s;
    // The same pixels in aquariums typed as 20, 40 and 80 mm wide.
    for (int mm : {20, 40, 80}) {
        MeasureInput in;
        in.scale = {cv::Rect(0, 0, 1600, 600), cv::Point(mm, mm * 3 / 8)};
        in.fps = 30.0;
        in.range = {0, 299};
        const Measures m = measureTrack(heads, tails, {}, in);
        still_s.push_back(m.summary.still_s);
        // Within 5 %, or the few frames (0.15 s) an end of the rest may be off by.
        EXPECT_NEAR(m.summary.still_s, c.still_s, std::max(0.05 * c.still_s, 0.15)) << mm << " mm";
        EXPECT_EQ(m.summary.freezing_episodes, c.episodes) << mm << " mm";
        if (c.episodes > 0) {
            EXPECT_NEAR(m.summary.freezing_longest_s, c.still_s, 0.05 * c.still_s);
        }
        int still_frames = 0;
        for (const FrameMeasure& fm : m.frames) still_frames += fm.still;
        EXPECT_NEAR(still_frames / 30.0, m.summary.still_s, 1e-9);
    }
    EXPECT_EQ(still_s[0], still_s[1]);
    EXPECT_EQ(still_s[1], still_s[2]);
}

INSTANTIATE_TEST_SUITE_P(Measures, StillTrack,
                         ::testing::Values(StillCase{"quiet", 0.3, 0.0, 150, 5.0, 1},
                                           StillCase{"jittery", 1.2, 0.0, 150, 5.0, 1},
                                           StillCase{"short_rest", 1.0, 0.0, 45, 1.5, 0},
                                           StillCase{"creeping", 1.0, 0.4, 150, 0.0, 0},
                                           StillCase{"swimming", 1.0, 0.0, 0, 0.0, 0}),
                         [](const ::testing::TestParamInfo<StillCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(Measures, FreezingEpisodesAreUnbrokenStillStretches) {
    // Still for 90 frames, swims 30, still 45 (1.5 s, too short), swims 30, still 75: two
    // episodes of 3 and 2.5 s at 30 frames per second. A lost frame in the last one ends it.
    FramePoints heads, tails;
    double x = 100;
    for (int f = 0; f < 270; ++f) {
        const bool swims = (f >= 90 && f < 120) || (f >= 165 && f < 195);
        if (swims) x += 5;
        heads[f] = cv::Point(cvRound(x) + (f % 3 == 0), 200);
        tails[f] = heads[f] - cv::Point(30, 0);
    }
    MeasureInput in;
    in.scale = {cv::Rect(0, 0, 800, 400), cv::Point(80, 40)};
    in.range = {0, 269};
    const Measures m = measureTrack(heads, tails, {}, in);
    EXPECT_EQ(m.summary.freezing_episodes, 2);
    // Each end of a still stretch is found to within a few frames (0.15 s).
    EXPECT_NEAR(m.summary.freezing_longest_s, 3.0, 0.15);
    EXPECT_NEAR(m.summary.freezing_total_s, 5.5, 0.45);
    EXPECT_NEAR(m.summary.still_s, 7.0, 0.6);
    EXPECT_TRUE(m.frames[10].still);
    EXPECT_FALSE(m.frames[105].still);
    const Measures broken = measureTrack(heads, tails, {230}, in);
    EXPECT_EQ(broken.summary.freezing_episodes, 1);
    EXPECT_FALSE(broken.frames[230].still);
}

}  // namespace
}  // namespace velkor
