#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "cli/run_velkor_track.h"
#include "support/recorded_clip.h"
#include "support/test_video.h"
#include "synth/larva_video.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
using testing::ToolOutput;

// Frame -> head and tail of a TAB-separated result file.
std::map<int, std::pair<cv::Point, cv::Point>> resultLines(const std::string& text) {
    std::map<int, std::pair<cv::Point, cv::Point>> lines;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the aquarium line
    while (std::getline(in, line)) {
        int f;
        cv::Point h, t;
        std::istringstream(line) >> f >> h.x >> h.y >> t.x >> t.y;
        lines[f] = {h, t};
    }
    return lines;
}

std::map<int, std::vector<cv::Point2d>> jointsLines(const std::string& text) {
    std::map<int, std::vector<cv::Point2d>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int f;
        fields >> f;
        double x, y;
        while (fields >> x >> y) lines[f].emplace_back(x, y);
    }
    return lines;
}

// The first and last frame of each bout of a bouts table.
std::vector<cv::Vec2i> boutLines(const std::string& text) {
    std::vector<cv::Vec2i> bouts;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        int n, first, last;
        char comma;
        if (std::istringstream(line) >> n >> comma >> first >> comma >> last) bouts.emplace_back(first, last);
    }
    return bouts;
}

LarvaVideoOptions shortLarva() {
    LarvaVideoOptions o;
    o.frames = 40;
    o.bouts = {LarvaVideoOptions::defaultBouts()[0]};
    return o;
}

// A small generated larva and its floor as the background.
struct Larva {
    std::string video, background;
    LarvaVideo truth;
    LarvaVideoOptions options;
};

// By default a short clip of one bout of beats.
Larva larva(const TempDir& dir, LarvaVideoOptions options = shortLarva()) {
    Larva l;
    l.options = std::move(options);
    l.video = dir.file("larva.avi");
    EXPECT_TRUE(writeLarvaVideo(l.video, l.options, &l.truth));
    l.background = dir.file("floor.png");
    cv::imwrite(l.background, larvaFloorGrey(l.options));
    return l;
}

std::string larvaArgs(const Larva& l) {
    return l.video + " --background " + l.background + " --fish-size " + std::to_string(l.truth.area) +
           " --quiet";
}

TEST(TailOption, BadValuesAreRefusedWithTheirReason) {
    TempDir dir;
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--tail end", "--tail needs tip or body-end"},
        {"--tail", "--tail needs tip or body-end"},
        {"--joints-count 1", "--joints-count needs a whole number from 2 to 20"},
        {"--joints-count 21", "--joints-count needs a whole number from 2 to 20"},
        {"--joints-count x", "--joints-count needs a whole number from 2 to 20"},
        {"--joints", "--joints needs a file or folder name"},
        {"--bouts", "--bouts needs a file or folder name"},
        {"--bouts b.csv --joints-count 2", "--bouts needs --joints-count of 3 or more"},
    };
    for (const auto& c : cases) {
        const ToolOutput r = runVelkorTrack(dir, std::string("clip.avi ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// The body's end, asked for by name, writes the very bytes of a run without the option.
TEST(TailOption, BodyEndIsTheDefault) {
    TempDir dir;
    const Larva l = larva(dir);
    ASSERT_EQ(runVelkorTrack(dir, larvaArgs(l) + " --out " + dir.file("plain.txt")).status, 0);
    ASSERT_EQ(runVelkorTrack(dir, larvaArgs(l) + " --tail body-end --out " + dir.file("named.txt")).status,
              0);
    EXPECT_EQ(readFile(dir.file("plain.txt")), readFile(dir.file("named.txt")));
}

// Under either rule the joints file holds a line per found frame whose first point is the head
// and last the tail of the result file; with the tip, the tails reach the larva's true tip.
TEST(JointsFile, RunsFromTheHeadToTheStoredTail) {
    TempDir dir;
    const Larva l = larva(dir);
    for (const char* rule : {"tip", "body-end"}) {
        const std::string result = dir.file(std::string(rule) + ".txt"),
                          joints = dir.file(std::string(rule) + "_j.txt");
        const ToolOutput r = runVelkorTrack(dir, larvaArgs(l) + " --tail " + rule + " --out " + result +
                                                     " --joints " + joints + " --joints-count 9");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto tracked = resultLines(readFile(result));
        const auto midlines = jointsLines(readFile(joints));
        ASSERT_EQ(midlines.size(), tracked.size()) << rule;
        int near_tip = 0;
        for (const auto& [f, points] : midlines) {
            ASSERT_EQ(points.size(), 9u) << rule << " frame " << f;
            EXPECT_EQ(points.front(), cv::Point2d(tracked.at(f).first)) << rule << " frame " << f;
            EXPECT_EQ(points.back(), cv::Point2d(tracked.at(f).second)) << rule << " frame " << f;
            if (cv::norm(points.back() - l.truth.truth[static_cast<std::size_t>(f)].tip) <=
                l.options.length / 4)
                ++near_tip;
        }
        if (std::string(rule) == "tip") {
            EXPECT_GE(near_tip, 38) << near_tip;
        }
    }
}

// Several arenas: a joints file per arena, named like the result files, with the default 11 points.
TEST(JointsFile, SeveralArenasWriteOneEach) {
    TempDir dir;
    const Larva l = larva(dir);
    const ToolOutput r = runVelkorTrack(dir, larvaArgs(l) + " --tail tip --grid 1x2 --out " +
                                                 dir.file("arenas") + " --joints " + dir.file("mid.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto first = jointsLines(readFile(dir.file("mid_arena01.txt")));
    ASSERT_FALSE(first.empty());
    for (const auto& [f, points] : first) EXPECT_EQ(points.size(), 11u) << f;
    EXPECT_TRUE(std::filesystem::exists(dir.file("mid_arena02.txt")));
}

// The recorded larva: the tip lies on the end of the visible tail, as read off the frames by eye
// (a quarter of the larva's 100 pixels), while the body's end falls short on the straight frames;
// the heads are the same under both rules.
TEST(RecordedLarva, TheTailTipReachesTheVisibleEnd) {
    const std::string clip = testing::recordedClip("larva-dish.mp4");
    if (clip.empty()) GTEST_SKIP() << "larva-dish.mp4 is not in the shared data folder";
    TempDir dir;
    const ToolOutput r = runVelkorTrack(dir, clip + " --aquarium 53,25,971,986 --tail tip --quiet --out " +
                                                 dir.file("tip.txt") + " --joints " + dir.file("mid.txt") +
                                                 " --bouts " + dir.file("bouts.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto tracked = resultLines(readFile(dir.file("tip.txt")));
    const struct {
        int frame;
        cv::Point tip;
    } seen[] = {{0, {552, 189}},  {38, {545, 196}}, {39, {539, 199}}, {40, {537, 202}},
                {45, {507, 194}}, {80, {500, 240}}, {97, {540, 256}}};
    for (const auto& s : seen)
        EXPECT_LE(cv::norm(tracked.at(s.frame).second - s.tip), 25.0) << "frame " << s.frame;
    EXPECT_EQ(jointsLines(readFile(dir.file("mid.txt"))).size(), tracked.size());
    ASSERT_EQ(
        runVelkorTrack(dir, clip + " --aquarium 53,25,971,986 --quiet --out " + dir.file("body.txt")).status,
        0);
    const auto body = resultLines(readFile(dir.file("body.txt")));
    for (int f : {0, 38})
        EXPECT_GT(cv::norm(body.at(f).second - seen[f == 0 ? 0 : 1].tip), 25.0) << "frame " << f;
    for (const auto& [f, positions] : body) EXPECT_EQ(positions.first, tracked.at(f).first) << "frame " << f;

    // It rests until its C-turn at about frame 36: the first bout starts there.
    const std::vector<cv::Vec2i> bouts = boutLines(readFile(dir.file("bouts.csv")));
    ASSERT_FALSE(bouts.empty());
    EXPECT_GE(bouts.front()[0], 34);
    EXPECT_LE(bouts.front()[0], 39);
}

// Generated larvae traced to the tip: every bout is found, starting within two frames of its
// first beat, and none in the rests between.
struct BoutClip {
    const char* name;
    double rest_bend_deg;
    double fade_contrast;
    bool bouts;
};

class LarvaBouts : public ::testing::TestWithParam<BoutClip> {};

TEST_P(LarvaBouts, EveryBoutIsFoundFromItsStart) {
    const BoutClip& c = GetParam();
    TempDir dir;
    LarvaVideoOptions options;
    options.rest_bend_deg = c.rest_bend_deg;
    options.fade_contrast = c.fade_contrast;
    if (!c.bouts) options.bouts.clear();
    const Larva l = larva(dir, options);
    const ToolOutput r = runVelkorTrack(
        dir, larvaArgs(l) + " --tail tip --out " + dir.file("r.txt") + " --bouts " + dir.file("b.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<cv::Vec2i> found = boutLines(readFile(dir.file("b.csv")));
    ASSERT_EQ(found.size(), l.truth.bouts.size());
    for (std::size_t n = 0; n < found.size(); ++n) {
        EXPECT_NEAR(found[n][0], l.truth.bouts[n][0], 2) << "bout " << n;
        EXPECT_GE(found[n][1], l.truth.bouts[n][1] - 2) << "bout " << n;
        EXPECT_LE(found[n][1], l.truth.bouts[n][1] + 5) << "bout " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Larvae, LarvaBouts,
    ::testing::Values(BoutClip{"beats_and_c_start", 0, 36, true}, BoutClip{"bent_at_rest", 25, 36, true},
                      BoutClip{"faint_tail", 0, 24, true}, BoutClip{"resting", 0, 36, false}),
    [](const ::testing::TestParamInfo<BoutClip>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace velkor
