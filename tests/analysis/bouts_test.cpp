#include "analysis/bouts.h"

#include <cmath>

#include <gtest/gtest.h>

#include "analysis/joints.h"
#include "analysis/measures.h"

namespace velkor {
namespace {

constexpr double kSegmentPx = 6.0;
constexpr double kStepPx = 0.5;  // the head's advance on every frame the tail moves

// An 11-point larva facing +x with its head at head: the first three segments (the axis)
// straight, the next six each turning by a sixth of tail_deg and the last in line with the one
// before, so that its tail angle is tail_deg. Point noise of sigma pixels when rng is given.
std::vector<cv::Point2d> larva(double tail_deg, cv::Point2d head, cv::RNG* rng = nullptr,
                               double sigma = 0.0) {
    std::vector<cv::Point2d> points{head};
    double direction = M_PI;  // backwards, towards the tail
    for (int segment = 0; segment < 10; ++segment) {
        if (segment >= 3 && segment <= 8) direction += tail_deg / 6.0 * M_PI / 180.0;
        // Turning the image's +x towards its +y (y down) bends the tail towards -y: the fish's left.
        points.push_back(points.back() + kSegmentPx * cv::Point2d(std::cos(direction), std::sin(direction)));
    }
    // The head is the tracker's; the noise is on the midline behind it.
    if (rng)
        for (std::size_t i = 1; i < points.size(); ++i)
            points[i] += cv::Point2d(rng->gaussian(sigma), rng->gaussian(sigma));
    return points;
}

TEST(TailAngle, SignAndSizeOnKnownShapes) {
    struct Case {
        const char* name;
        std::vector<cv::Point2d> points;
        double angle_deg;
        double curvature_deg;
    };
    const Case cases[] = {
        {"straight larva", larva(0, {100, 100}), 0, 0},
        {"three straight points", {{0, 0}, {-10, 0}, {-20, 0}}, 0, 0},
        {"last segment to the left of a fish facing right", {{0, 0}, {-10, 0}, {-20, -10}}, 45, 45},
        {"last segment to the right of a fish facing right", {{0, 0}, {-10, 0}, {-20, 10}}, -45, 45},
        {"fish facing up, tail to the left", {{0, 0}, {0, 10}, {0, 20}, {-10, 30}}, 45, 45},
        {"larva bent left", larva(30, {100, 100}), 30, 30},
        {"larva bent right", larva(-60, {100, 100}), -60, 60},
        {"C-shape past a half turn", larva(200, {100, 100}), 200, 200},
        {"S-shape: head bend undone by the tail", {{0, 0}, {-10, 0}, {-20, 10}, {-30, 10}}, 0, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(tailAngleDegrees(c.points), c.angle_deg, 1e-9);
        EXPECT_NEAR(bodyCurvatureDegrees(c.points), c.curvature_deg, 1e-9);
    }
    EXPECT_TRUE(std::isnan(tailAngleDegrees({{0, 0}, {-10, 0}})));
    EXPECT_TRUE(std::isnan(tailAngleDegrees({{0, 0}, {0, 0}, {-10, 0}})));
    EXPECT_EQ(tailAxisSegments(11), 3);
    EXPECT_EQ(tailTipSegments(11), 2);
    EXPECT_EQ(tailAxisSegments(7), 1);
    EXPECT_EQ(tailAxisSegments(3), 1);
}

// A swim: from its start frame the tail beats a sine of the amplitude at freq_hz for cycles
// cycles, after a C-bend of c_bend_deg to the other side lasting half a cycle when that is set.
struct Swim {
    int start = 0;
    double freq_hz = 0.0;
    double amplitude_deg = 0.0;
    int cycles = 0;
    double c_bend_deg = 0.0;

    double period() const { return 1.0 / freq_hz; }
    double lead() const { return c_bend_deg != 0.0 ? period() / 2 : 0.0; }
    int frames(double fps) const { return static_cast<int>(std::lround((lead() + cycles * period()) * fps)); }
    // The tail angle i frames after the start; 0 outside the swim.
    double angle(int i, double fps) const {
        const double t = i / fps;
        if (i < 0 || i > frames(fps)) return 0.0;
        if (t < lead()) return c_bend_deg * std::sin(2 * M_PI * t / period());
        const double sign = c_bend_deg != 0.0 ? -1.0 : 1.0;
        return sign * amplitude_deg * std::sin(2 * M_PI * (t - lead()) / period());
    }
    int halfBeats() const { return 2 * cycles + (c_bend_deg != 0.0 ? 1 : 0); }
    double largest() const { return std::max(amplitude_deg, std::abs(c_bend_deg)); }
};

using Midlines = std::map<int, std::vector<cv::Point2d>>;

// A resting larva with noisy points, swimming the swims; its head advances kStepPx on every frame
// of a swim.
Midlines record(const std::vector<Swim>& swims, int frames, double fps, double sigma, unsigned seed) {
    cv::RNG rng(seed);
    Midlines out;
    cv::Point2d head(200, 200);
    for (int f = 0; f < frames; ++f) {
        double angle = 0.0;
        for (const Swim& s : swims)
            if (f > s.start && f <= s.start + s.frames(fps)) {
                angle = s.angle(f - s.start, fps);
                head.x += kStepPx;
            }
        out[f] = larva(angle, head, &rng, sigma);
    }
    return out;
}

// 0.1 mm per pixel.
const AquariumScale kScale{cv::Rect(0, 0, 1000, 1000), cv::Point(100, 100)};

struct BoutCase {
    const char* name;
    double fps;
    int frames;
    std::vector<Swim> swims;
};

class BoutsFound : public ::testing::TestWithParam<BoutCase> {};

TEST_P(BoutsFound, EveryBoutWithItsStartEndAndBeats) {
    const BoutCase& c = GetParam();
    const Midlines rec = record(c.swims, c.frames, c.fps, 0.15, 7);
    const std::vector<Bout> bouts = findBouts(rec, c.fps, kScale);
    ASSERT_EQ(bouts.size(), c.swims.size());
    for (std::size_t n = 0; n < bouts.size(); ++n) {
        SCOPED_TRACE(n);
        const Swim& s = c.swims[n];
        const Bout& b = bouts[n];
        const int end = s.start + s.frames(c.fps);
        EXPECT_LE(std::abs(b.start_frame - s.start), 2);
        EXPECT_LE(std::abs(b.end_frame - end), 2);
        EXPECT_NEAR(b.duration_s, (b.end_frame - b.start_frame + 1) / c.fps, 1e-12);
        EXPECT_LE(std::abs(b.beats - s.halfBeats()), 1);
        EXPECT_NEAR(b.max_tail_angle_deg, s.largest(), 0.1 * s.largest() + 6.0);
        EXPECT_NEAR(b.distance_mm, s.frames(c.fps) * kStepPx * 0.1, 2 * kStepPx * 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Larvae, BoutsFound,
    ::testing::Values(BoutCase{"beats_and_c_start_30fps",
                               30,
                               300,
                               {{60, 6, 30, 3, 0}, {150, 6, 25, 2, 80}, {240, 7.5, 35, 2, 0}}},
                      BoutCase{"beats_and_c_start_100fps",
                               100,
                               1000,
                               {{100, 20, 30, 4, 0}, {400, 12.5, 30, 3, -90}, {700, 25, 25, 3, 0}}},
                      // A slow weak bout, under the noise from one frame to the next.
                      BoutCase{"slow_weak_bout_100fps", 100, 400, {{100, 12.5, 20, 2, 0}}},
                      BoutCase{"beats_and_c_start_300fps",
                               300,
                               3000,
                               {{300, 30, 30, 3, 0}, {1200, 25, 30, 2, 70}, {2400, 40, 25, 4, 0}}},
                      BoutCase{"resting_only_30fps", 30, 600, {}},
                      BoutCase{"resting_only_100fps", 100, 2000, {}},
                      BoutCase{"resting_only_300fps", 300, 3000, {}},
                      BoutCase{"bout_on_the_first_frames", 30, 60, {{0, 6, 30, 2, 0}}}),
    [](const ::testing::TestParamInfo<BoutCase>& param_info) { return std::string(param_info.param.name); });

TEST(Bouts, MissingMidlinesEndABoutAndStartNone) {
    const double fps = 30;
    // Six cycles from frame 30 (frames 31 to 60 move); frames 44 and 100 have no midline.
    Midlines rec = record({{30, 6, 30, 6, 0}}, 150, fps, 0.15, 11);
    rec.erase(44);
    rec.erase(100);
    rec[101] = larva(60, rec[101].front());  // a lone bend after the gap is no bout
    const std::vector<Bout> bouts = findBouts(rec, fps, kScale);
    ASSERT_EQ(bouts.size(), 2u);
    EXPECT_LE(std::abs(bouts[0].start_frame - 30), 2);
    EXPECT_EQ(bouts[0].end_frame, 43);
    // The frame after the gap has no activity: the second part starts on the frame after it.
    EXPECT_EQ(bouts[1].start_frame, 46);
    EXPECT_LE(std::abs(bouts[1].end_frame - 60), 2);

    // Too few points for an angle count as missing.
    rec[52].resize(2);
    EXPECT_EQ(findBouts(rec, fps, kScale).size(), 3u);
}

TEST(Bouts, DistanceNeedsAScaleAndARate) {
    const Midlines rec = record({{10, 6, 30, 2, 0}}, 40, 30, 0.0, 1);
    const std::vector<Bout> bouts = findBouts(rec, 30, AquariumScale{});
    ASSERT_EQ(bouts.size(), 1u);
    EXPECT_TRUE(std::isnan(bouts[0].distance_mm));
    EXPECT_TRUE(findBouts(rec, 0, kScale).empty());
}

TEST(Bouts, CsvHasOneRowPerBoutCountedFromOne) {
    std::vector<Bout> bouts(2);
    bouts[0] = {12, 20, 0.3, 41.256, 4, 1.5};
    bouts[1] = {100, 131, 1.066666666, 88.0, 9, NAN};
    EXPECT_EQ(boutsCsv(bouts),
              "bout,start_frame,end_frame,duration_s,max_tail_angle_deg,beats,distance_mm\r\n"
              "1,12,20,0.300,41.26,4,1.500\r\n"
              "2,100,131,1.067,88.00,9,\r\n");
    EXPECT_EQ(boutsCsv({}), "bout,start_frame,end_frame,duration_s,max_tail_angle_deg,beats,distance_mm\r\n");
}

// The measures of a run with joints carry the tail angle per frame and the bouts in the summary.
TEST(Bouts, MeasuresCarryTheTailAngleAndTheBoutSummary) {
    const double fps = 30;
    const std::vector<Swim> swims = {{60, 6, 30, 3, 0}, {200, 6, 30, 2, 0}};
    const Midlines rec = record(swims, 300, fps, 0.15, 3);
    FramePoints heads, tails;
    for (const auto& [f, points] : rec) {
        heads[f] = cv::Point(cvRound(points.front().x), cvRound(points.front().y));
        tails[f] = cv::Point(cvRound(points.back().x), cvRound(points.back().y));
    }
    MeasureInput in;
    in.scale = kScale;
    in.fps = fps;
    in.range = {0, 299};
    const std::vector<int> lost = {250};  // a lost frame's joints take no part
    const Measures m = measureTrack(heads, tails, lost, in, rec);
    ASSERT_EQ(m.bouts.size(), 2u);
    std::map<int, std::vector<cv::Point2d>> usable = rec;
    usable.erase(250);
    const std::vector<Bout> expected = findBouts(usable, fps, kScale);
    EXPECT_EQ(boutsCsv(m.bouts), boutsCsv(expected));
    const MeasureSummary& s = m.summary;
    ASSERT_TRUE(s.bouts.has_value());
    EXPECT_EQ(*s.bouts, 2);
    EXPECT_NEAR(s.bout_rate_per_min, 2 * 60.0 / (299 / fps), 1e-9);
    EXPECT_NEAR(s.mean_bout_duration_s, (expected[0].duration_s + expected[1].duration_s) / 2, 1e-12);
    EXPECT_NEAR(s.mean_interbout_s, (expected[1].start_frame - expected[0].end_frame - 1) / fps, 1e-12);
    EXPECT_NEAR(m.frames[64].tail_angle_deg, tailAngleDegrees(rec.at(64)), 1e-12);
    EXPECT_TRUE(std::isnan(m.frames[250].tail_angle_deg));

    const std::string table = frameMeasuresCsv("a.avi", m);
    EXPECT_NE(table.find(",curvature_deg,lost,tail_angle_deg,still\r\n"), std::string::npos);
    EXPECT_NE(table.find(",0," + csvNumber(m.frames[64].tail_angle_deg, 2) + ","), std::string::npos);
    EXPECT_NE(table.find("\r\na.avi,250,,,,,,,,,,,1,,0\r\n"), std::string::npos);

    const std::string header = summaryCsvHeader(1), row = summaryCsvRow("a.avi", s);
    EXPECT_NE(header.find(",mean_curvature_deg,bouts,bout_rate_per_min,mean_bout_duration_s,mean_interbout_s,"
                          "still_s,"),
              std::string::npos);
    EXPECT_NE(row.find(",2," + csvNumber(s.bout_rate_per_min) + "," + csvNumber(s.mean_bout_duration_s) +
                       "," + csvNumber(s.mean_interbout_s) + ","),
              std::string::npos);

    // Without joints there are no bouts to count: the bout columns stay empty.
    const Measures plain = measureTrack(heads, tails, lost, in);
    EXPECT_FALSE(plain.summary.bouts.has_value());
    EXPECT_TRUE(plain.bouts.empty());
    EXPECT_NE(summaryCsvRow("a.avi", plain.summary).find(",,,," + csvNumber(plain.summary.still_s) + ","),
              std::string::npos);
}

}  // namespace
}  // namespace velkor
