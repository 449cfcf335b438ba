// What a run's results cost per well and frame: heap bytes counted over every allocation while
// frames are merged into the arenas as the window merges a run's notices, the merge time per
// well-frame, a copy of all results (as undo and the session snapshot take), and the window's
// session autosave: one full write, then one timer check when nothing changed.
// Usage: bench_results_memory [wells, default 96] [frames ...]   (default 600 6000)
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "results/session_file.h"
#include "tracking/tracking.h"
#include "workset/tracking_session.h"

namespace {

// Live heap bytes as glibc hands them out: the usable size of each block and its header word.
std::atomic<long long> live_bytes{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    live_bytes += static_cast<long long>(malloc_usable_size(p) + sizeof(std::size_t));
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    live_bytes -= static_cast<long long>(malloc_usable_size(p) + sizeof(std::size_t));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using Clock = std::chrono::steady_clock;
using namespace velkor;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long long peakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

// A fish that swims round its well; every 50th frame of a well is lost.
TrackedFrame frameOf(int arena, int f) {
    TrackedFrame t;
    t.arena = arena;
    t.frame = f;
    t.head = cv::Point(50 + (f * 7 + arena) % 40, 50 + (f * 3) % 40);
    t.tail = t.head + cv::Point(12, 4);
    t.lost = (f + arena) % 50 == 0;
    return t;
}

void bench(int wells, int frames, const std::string& folder) {
    const double well_frames = static_cast<double>(wells) * frames;
    TrackingSession s;
    s.video.strfilename = folder + "/plate.avi";
    s.video.filename_nopath = "plate.avi";
    s.video.width0 = 1200;
    s.video.height0 = 800;
    s.video.num_frames = frames;
    s.video.video_set = true;

    // Arenas start with every frame at (0, 0), as a loaded video's do; the window merges a notice
    // of the frames tracked since the last one, here one per frame.
    const long long before = live_bytes;
    s.arenas.assign(static_cast<std::size_t>(wells), Arena());
    for (int n = 0; n < wells; ++n) {
        Arena& a = s.arenas[static_cast<std::size_t>(n)];
        a.aquarium.aquabox = cv::Rect(n % 12 * 100, n / 12 * 100, 100, 100);
        a.results = TrackResults::empty(frames);
    }
    TrackMerger merger(s.arenas);
    std::vector<TrackedFrame> notice;
    double merging = 0;
    for (int f = 0; f < frames; ++f) {
        notice.clear();
        for (int n = 0; n < wells; ++n) notice.push_back(frameOf(n, f));
        const auto t0 = Clock::now();
        merger.merge(s.arenas, notice);
        merging += seconds(t0, Clock::now());
    }
    std::vector<TrackedFrame>().swap(notice);
    const long long held = live_bytes - before;

    const auto c0 = Clock::now();
    const std::vector<Arena> copy = s.arenas;
    const double copying = seconds(c0, Clock::now());

    const long long before_saver = live_bytes;
    SessionSaver saver;
    saver.start(s.video.strfilename, "");
    const auto w0 = Clock::now();
    const bool written = saver.save(s, true, "2026-01-01 00:00:00").ok();
    const double writing = seconds(w0, Clock::now());
    const long long saver_held = live_bytes - before_saver;
    std::error_code error;
    const auto file_size = std::filesystem::file_size(sessionPathBeside(s.video.strfilename), error);
    const auto k0 = Clock::now();
    saver.save(s, true, "2026-01-01 00:00:01");
    const double checking = seconds(k0, Clock::now());

    std::printf(
        "%3d wells x %6d frames: results %6.1f bytes per well-frame (%.1f MB), merge %5.1f ns per "
        "well-frame, copy of all results %6.1f ms\n",
        wells, frames, static_cast<double>(held) / well_frames, static_cast<double>(held) / 1e6,
        1e9 * merging / well_frames, 1e3 * copying);
    std::printf(
        "    session file %.1f MB written in %.0f ms%s; the saver keeps %.1f bytes per well-frame; a "
        "timer check with nothing changed: %.1f ms\n",
        static_cast<double>(file_size) / 1e6, 1e3 * writing, written ? "" : " (failed)",
        static_cast<double>(saver_held) / well_frames, 1e3 * checking);
    std::fflush(stdout);
    std::filesystem::remove(sessionPathBeside(s.video.strfilename), error);
}

}  // namespace

int main(int argc, char** argv) {
    const int wells = argc > 1 ? std::max(1, std::atoi(argv[1])) : 96;
    std::vector<int> frames;
    for (int i = 2; i < argc; ++i) frames.push_back(std::max(1, std::atoi(argv[i])));
    if (frames.empty()) frames = {600, 6000};
    const auto folder =
        std::filesystem::temp_directory_path() / ("velkor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int f : frames) bench(wells, f, folder.string());
    std::printf("peak resident set (VmHWM) of the whole process: %.1f MB\n",
                static_cast<double>(peakRssKiB()) / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
