/*
 * Checks where the tracker looks for the fish and what its defaults make of different footage: a
 * recorded larva, generated clips, a dish with dark surroundings, noisy frames and a bright fish
 * on a dark floor. The tests run the tool as a child process and read its result file back,
 * through frameLines when positions matter and through a hash when each byte does. Generated clips
 * come with the true positions and with a background built in this process, which a test can hand
 * to the tool to fix that part of the run. The last test covers the refusal of unknown option
 * values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "setup/background_model.h"
#include "support/recorded_clip.h"
#include "cli/run_velkor_track.h"
#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::runVelkorTrack;
using testing::TempDir;
using testing::ToolOutput;

// One line of the space-separated result file, with positions in whole pixels.
struct FrameLine {
    int frame;
    cv::Point head, tail;
};

// Drops the first line and turns each later one into a FrameLine, in file order; columns after the
// fifth are ignored. Fields that cannot be read stay 0, so callers check the number of lines
// first. Text without a second line gives an empty list. The csv format is not split here.
std::vector<FrameLine> frameLines(const std::string& text) {
    std::vector<FrameLine> lines;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the aquarium line
    while (std::getline(in, line)) {
        FrameLine l{};
        std::istringstream fields(line);
        fields >> l.frame >> l.head.x >> l.head.y >> l.tail.x >> l.tail.y;
        lines.push_back(l);
    }
    return lines;
}

// Counts line ends, so a last line without one is not counted. A result file has one more line
// than it has frames.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Mixes in each byte by xor and then multiplies, wrapping at 64 bits, so the order of the bytes
// matters as well as their values. The hashes stored below depend on both constants: a change to
// either means taking them all again. Reading the text as unsigned char keeps bytes above 127 from
// being sign-extended.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

TEST(RecordedLarva, DefaultsKeepTheHeadsInsideTheAquariumAndOnTheLarva) {
    const std::string clip = testing::recordedClip("larva-dish.mp4");
    if (clip.empty()) GTEST_SKIP() << "larva-dish.mp4 is not in the shared data folder";
    TempDir dir;
    // The same four numbers as in the --aquarium option: x, y, width, height. contains leaves out
    // the far edges, so x may run from 53 to 1023 and y from 25 to 1010.
    const cv::Rect aquarium(53, 25, 971, 986);
    const ToolOutput r = runVelkorTrack(dir, clip + " --aquarium 53,25,971,986 --out " + dir.file("res.txt") +
                                                 " --suspicious " + dir.file("lost.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("background: "), std::string::npos) << r.out;
    const std::vector<FrameLine> lines = frameLines(readFile(dir.file("res.txt")));
    // Asserted, not just expected, because the checks below index lines up to 29.
    ASSERT_EQ(lines.size(), 98u);
    for (const FrameLine& l : lines) {
        EXPECT_TRUE(aquarium.contains(l.head)) << "frame " << l.frame << " head " << l.head;
        EXPECT_TRUE(aquarium.contains(l.tail)) << "frame " << l.frame << " tail " << l.tail;
    }
    // Frame 0: between the eyes.
    EXPECT_LE(cv::norm(lines[0].head - cv::Point(455, 208)), 12.0) << lines[0].head;
    // The larva rests for the first frames: the head stays on its front part (it is about 100
    // pixels long).
    for (int f = 1; f < 30; ++f) EXPECT_LE(cv::norm(lines[f].head - lines[0].head), 25.0) << "frame " << f;
    // The recording has no known truth, so up to two flagged frames are tolerated here.
    EXPECT_LE(lineCount(readFile(dir.file("lost.txt"))), 2);
}

// A generated video, its three-frame background written to a file, and a threshold.
struct GeneratedClip {
    std::string video, background;
    FishVideo truth;
};

// Writes the video, then reads it back and builds the background from the decoded frames, so that
// it carries the same compression effects as the frames the tool will see. The true positions end
// up in g.truth. The checks are EXPECT because a fatal assertion cannot be used in a function that
// returns a value.
GeneratedClip generated(const TempDir& dir, const std::string& name, const FishVideoOptions& o) {
    GeneratedClip g;
    g.video = dir.file(name + ".avi");
    EXPECT_TRUE(writeFishVideo(g.video, o, &g.truth));
    auto cap = std::make_shared<VideoSource>();
    EXPECT_TRUE(cap->openVideo(g.video).ok());
    BackgroundState b;
    cv::Mat frame;
    // slots and frames run in parallel: the first, middle and last frame fill the three background
    // images in turn. For 30 frames these are 0, 15 and 29.
    cv::Mat* slots[] = {&b.bcgd1st, &b.bcgd2nd, &b.bcgd3rd};
    const int frames[] = {0, o.frames / 2, o.frames - 1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(cap->fetchFrame(frames[k], frame).ok());
        toGrey(frame, *slots[k]);
    }
    // All three images must be filled and flagged before createBackground combines them into
    // bcgdImg.
    b.bcgd1st_set = b.bcgd2nd_set = b.bcgd3rd_set = true;
    createBackground(b);
    g.background = dir.file(name + "_background.png");
    // PNG keeps the pixels exactly, so the tool reads the background that was computed here.
    cv::imwrite(g.background, b.bcgdImg);
    return g;
}

// Fish always in view: the whole-frame search writes the files it wrote before the search could
// be kept to the aquarium (their hashes were taken then).
TEST(WholeFrameSearch, KeepsTheEarlierResultFiles) {
    struct Case {
        const char* name;
        FishVideoOptions options;
        const char* args;
        std::uint64_t hash;
    };
    // The other two option sets are copied from this one after its frame count is set, so they
    // also have 30 frames.
    FishVideoOptions plain;
    plain.frames = 30;
    FishVideoOptions wide = plain;
    wide.width = 320;
    wide.height = 240;
    wide.seed = 11;
    FishVideoOptions dish = plain;
    dish.round_dish = true;
    dish.vignetting = 0.2;
    dish.seed = 5;
    const Case cases[] = {
        {"plain", plain, "--threshold 30", 11372310566676065234ull},
        {"wide", wide, "--threshold 30 --aquarium 20,15,280,210", 11057558752106313444ull},
        {"dish", dish, "--threshold 25 --aquarium 10,5,140,110 --format csv", 5908498455523629838ull},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const GeneratedClip g = generated(dir, c.name, c.options);
        // The body's end named as the tail rule is the rule these files were made with.
        for (const char* tail : {"", " --tail body-end"}) {
            // Both tail variants write to the same file. Each is hashed before the next run
            // replaces it, and both must give the one stored hash.
            const std::string out = dir.file(std::string(c.name) + "_res");
            const ToolOutput r =
                runVelkorTrack(dir, g.video + " --background " + g.background + " " + c.args + tail +
                                        " --search whole-frame --quiet --out " + out);
            // The background and the threshold are given on the command line, so a changed hash
            // points to the search or the writing of the file, not to the automatic choice of
            // either.
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(fnv1a(readFile(out)), c.hash) << c.name << tail << "\n" << readFile(out);
        }
    }
}

// Dark, flickering surroundings outside a round dish: the search inside the aquarium keeps to
// the dish, and frames without the fish are flagged even when only the fish size is given.
TEST(AquariumSearch, StaysInTheDishAndFlagsTheFramesWithoutTheFish) {
    FishVideoOptions o;
    o.width = 240;
    o.height = 180;
    o.frames = 40;
    o.round_dish = true;
    o.dark_surround = true;
    // Both ends are included: 20 to 25, six frames.
    o.frames_without_fish = frameSpan(20, 25);
    TempDir dir;
    const GeneratedClip g = generated(dir, "surround", o);
    // The aquarium option and the checks below use the rectangle the generator reports, so the
    // search area and the truth cannot drift apart.
    const cv::Rect tank = g.truth.tank;
    const std::string aquarium = std::to_string(tank.x) + "," + std::to_string(tank.y) + "," +
                                 std::to_string(tank.width) + "," + std::to_string(tank.height);
    // The size comes from the true area in frame 0, where the fish is in view. Neither a threshold
    // nor a background is given, so the tool has to find both itself.
    const ToolOutput r = runVelkorTrack(
        dir, g.video + " --aquarium " + aquarium + " --fish-size " + std::to_string(g.truth.truth[0].area) +
                 " --quiet --out " + dir.file("res.txt") + " --suspicious " + dir.file("lost.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<FrameLine> lines = frameLines(readFile(dir.file("res.txt")));
    ASSERT_EQ(lines.size(), 40u);
    for (const FrameLine& l : lines) {
        // Checked for frames without the fish too: they still have a line, and its head must not
        // leave the tank. The distance to the truth is checked only where there is a fish.
        EXPECT_TRUE(tank.contains(l.head)) << "frame " << l.frame << " head " << l.head;
        if (g.truth.truth[l.frame].present) {
            EXPECT_LE(cv::norm(cv::Point2d(l.head) - g.truth.truth[l.frame].head), 6.0)
                << "frame " << l.frame;
        }
    }
    std::string expected;
    for (int f = 20; f <= 25; ++f) expected += std::to_string(f) + "\n";
    // The whole file is compared, so a missed frame fails the test just as a wrongly flagged one
    // does.
    EXPECT_EQ(readFile(dir.file("lost.txt")), expected);
}

// A threshold inside the noise counts most of the aquarium: one warning line, and the run goes on.
TEST(FishSize, ImplausibleCountIsWarnedAbout) {
    FishVideoOptions o;
    o.frames = 12;
    // Noise of this strength often differs from the background by more than the threshold of 1
    // used below.
    o.noise_sigma = 4.0;
    TempDir dir;
    const GeneratedClip g = generated(dir, "noisy", o);
    const std::string common = g.video + " --background " + g.background + " --out " + dir.file("res.txt");
    const ToolOutput noisy = runVelkorTrack(dir, common + " --threshold 1");
    ASSERT_EQ(noisy.status, 0) << noisy.err;
    EXPECT_NE(noisy.err.find("warning: fish size"), std::string::npos) << noisy.err;
    EXPECT_EQ(lineCount(noisy.err), 1) << noisy.err;
    // 12 frames and the aquarium line: the warning did not cut the run short.
    EXPECT_EQ(lineCount(readFile(dir.file("res.txt"))), 13);
    // The same command without --threshold. The tool's own choice must lie clear of the noise, so
    // no warning may appear.
    const ToolOutput automatic = runVelkorTrack(dir, common);
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(automatic.err.find("warning"), std::string::npos) << automatic.err;
}

// A bright fish on a dark floor, as dark-field lighting shows it: the negated frames (PNG, so
// nothing but the negation differs), tracked with --fish bright and the defaults, give the
// original's positions.
TEST(BrightFishOption, ANegatedFolderGivesTheOriginalsPositions) {
    FishVideoOptions o;
    o.frames = 31;
    TempDir dir;
    const std::string original = dir.file("original"), negated = dir.file("negated");
    std::filesystem::create_directories(original);
    std::filesystem::create_directories(negated);
    for (int f = 0; f < o.frames; ++f) {
        const cv::Mat frame = renderFishFrame(o, f);
        const std::string name = "/f" + std::to_string(f) + ".png";
        ASSERT_TRUE(cv::imwrite(original + name, frame));
        // Flipping the bits of an 8-bit value v gives 255 - v, so 40 becomes 215. No value is
        // clipped, and the negation loses nothing.
        ASSERT_TRUE(cv::imwrite(negated + name, ~frame));
    }
    const ToolOutput dark = runVelkorTrack(dir, original + " --quiet --out " + dir.file("dark.txt"));
    ASSERT_EQ(dark.status, 0) << dark.err;
    const ToolOutput bright =
        runVelkorTrack(dir, negated + " --fish bright --quiet --out " + dir.file("bright.txt"));
    ASSERT_EQ(bright.status, 0) << bright.err;
    const std::vector<FrameLine> a = frameLines(readFile(dir.file("dark.txt")));
    const std::vector<FrameLine> b = frameLines(readFile(dir.file("bright.txt")));
    ASSERT_EQ(a.size(), 31u);
    ASSERT_EQ(b.size(), a.size());
    // Lines are paired by position. Both folders use the same file names, so the frames come in
    // the same order in each.
    for (std::size_t f = 0; f < a.size(); ++f) {
        // Positions are whole pixels, so 1.5 allows one pixel off in x and in y together, about
        // 1.41, but not two pixels in either.
        EXPECT_LE(cv::norm(a[f].head - b[f].head), 1.5) << "frame " << f;
        EXPECT_LE(cv::norm(a[f].tail - b[f].tail), 1.5) << "frame " << f;
    }
}

TEST(SearchOptions, AreCheckedAndExplained) {
    TempDir dir;
    const struct {
        const char* args;
        const char* error;
        const char* help;
    } cases[] = {
        {" --search everywhere", "--search needs aquarium or whole-frame", "--search aquarium|whole-frame"},
        {" --fish grey", "--fish needs dark or bright", "--fish dark|bright"},
    };
    // Run once before the loop. The output is held in a string, so the later runs, which write to
    // the same capture files, do not disturb it.
    const ToolOutput help = runVelkorTrack(dir, "--help");
    for (const auto& c : cases) {
        // x.avi is never created. The error must still be the one about the option, so option
        // values are checked before the video matters.
        const ToolOutput bad = runVelkorTrack(dir, dir.file("x.avi") + c.args);
        EXPECT_EQ(bad.status, 2) << c.args;
        EXPECT_NE(bad.err.find(c.error), std::string::npos) << bad.err;
        EXPECT_NE(help.out.find(c.help), std::string::npos) << c.help;
    }
}

}  // namespace
}  // namespace velkor
