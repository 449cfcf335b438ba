// Throughput of velkor-track over four generated videos run one at a time (--jobs 1) against two
// at a time (--jobs 2), in frames per second of wall time, and their ratio.
// Usage: bench_batch_jobs [frames per video] [path of velkor-track]
//        (defaults: 600 frames, ../velkor-track beside this program's folder)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "synth/fish_video.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double runSeconds(const std::string& command) {
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return secs;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    const fs::path tracker =
        argc > 2 ? fs::path(argv[2]) : fs::absolute(argv[0]).parent_path().parent_path() / "velkor-track";
    if (frames <= 0 || !fs::exists(tracker)) {
        std::fprintf(stderr, "usage: bench_batch_jobs [frames] [velkor-track]; %s not found\n",
                     tracker.c_str());
        return 1;
    }
    const fs::path folder = fs::temp_directory_path() / ("velkor_bench_jobs_" + std::to_string(::getpid()));
    fs::create_directories(folder / "out");

    std::string videos;
    for (int k = 0; k < 4; ++k) {
        velkor::FishVideoOptions o;
        o.width = 640;
        o.height = 480;
        o.frames = frames;
        o.seed = 100u + static_cast<unsigned>(k);
        const std::string path = (folder / ("fish" + std::to_string(k) + ".avi")).string();
        if (!velkor::writeFishVideo(path, o)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        videos += " " + path;
    }
    // The same fixed background frames and fish size for every run, so only the scheduling differs.
    const std::string common = tracker.string() + videos +
                               " --background-frames 0,100,200 --fish-size 700 --quiet --out " +
                               (folder / "out").string() + " --jobs ";

    runSeconds(common + "1");  // warms the file cache
    const double one = runSeconds(common + "1");
    const double two = runSeconds(common + "2");
    const double total = 4.0 * frames;
    std::printf("4 videos of %d frames (640x480 MJPG), %u hardware threads\n", frames,
                std::thread::hardware_concurrency());
    std::printf("--jobs 1: %.2f s, %.0f frames/s\n", one, total / one);
    std::printf("--jobs 2: %.2f s, %.0f frames/s\n", two, total / two);
    std::printf("throughput ratio jobs 2 / jobs 1: %.2f\n", one / two);
    fs::remove_all(folder);
    return 0;
}
