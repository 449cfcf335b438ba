#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/track_video.h"
#include "support/memory_frames.h"
#include "support/test_video.h"
#include "synth/fish_video.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// The names in folder, for a message.
std::string listed(const std::string& folder) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + " ";
    return names;
}

int entries(const std::string& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// An interrupt that lands in any step (the background, the fish size, the tracking, the measures
// and pictures) stops the run before it reads another frame, and nothing is written.
TEST(Interrupt, EveryStepStopsBeforeTheNextFrameAndWritesNothing) {
    FishVideoOptions o;
    o.frames = 60;
    std::vector<cv::Mat> frames;
    for (int f = 0; f < o.frames; ++f) frames.push_back(renderFishFrame(o, f));
    testing::TempDir dir;
    fs::create_directories(dir.file("pictures"));
    cli::TrackOptions options;
    options.quiet = true;
    options.measures = dir.file("measures.csv");
    options.pictures = dir.file("pictures");
    cli::VideoOutputs outputs = cli::outputsFor(dir.file("fish"), options, false);
    outputs.result = dir.file("result.txt");
    outputs.suspicious = dir.file("lost.txt");

    // Fetches of the uninterrupted run: 30 background samples, the calibration frame, then every
    // frame once and the one past the end.
    // The tracking run's reader decodes up to three frames ahead of the search on a thread of its
    // own; those may be read once the interrupt has landed, but none is searched.
    struct Case {
        const char* step;
        int at_fetch;
        int read_ahead;
    };
    const Case cases[] = {
        {"background", 10, 0},
        {"fish size", 31, 0},
        {"tracking", 50, 3},
        {"measures and pictures", 30 + 1 + o.frames + 1, 0},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<testing::MemoryFrames>(frames, 30.0, dir.file("fish"));
        std::atomic<bool> cancel{false};
        source->onFetch([&](int fetches) {
            if (fetches == c.at_fetch) cancel = true;
        });
        const cli::Outcome outcome = cli::trackSource(source, dir.file("fish"), options, outputs, cancel);
        EXPECT_EQ(outcome.failure, cli::Failure::Interrupted) << c.step << ": " << outcome.message;
        EXPECT_LE(source->fetches(), c.at_fetch + 1 + c.read_ahead) << c.step;
        EXPECT_EQ(entries(dir.path()), 1)
            << c.step << ": only the pictures folder, not " << listed(dir.path());
        EXPECT_EQ(entries(dir.file("pictures")), 0) << c.step;
    }

    // Uninterrupted, the same run fetches what the cases assume and writes every file.
    auto source = std::make_shared<testing::MemoryFrames>(frames, 30.0, dir.file("fish"));
    const std::atomic<bool> never{false};
    ASSERT_TRUE(cli::trackSource(source, dir.file("fish"), options, outputs, never).ok());
    EXPECT_EQ(source->fetches(), 30 + 1 + o.frames + 1);
    EXPECT_EQ(entries(dir.path()), 1 + 4) << "result, lost frames, measures and their summary";
    EXPECT_EQ(entries(dir.file("pictures")), 2);
}

}  // namespace
}  // namespace velkor
