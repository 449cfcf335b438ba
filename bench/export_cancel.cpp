// How long a video export takes to stop once cancelled (as when the window closes during it),
// against the time it spends on one frame. Usage: bench_export_cancel [width, default 1920]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "results/annotated_video.h"
#include "workset/video_source.h"

namespace {

constexpr int kFrames = 400;

// Writes one noise picture kFrames times, so each frame costs about the same to decode. The writer
// closes the file when it goes out of scope, before main opens it.
bool writeSource(const std::string& path, cv::Size size) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, size);
    if (!writer.isOpened()) return false;
    cv::Mat frame(size, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(90), cv::Scalar::all(150));
    for (int f = 0; f < kFrames; ++f) writer.write(frame);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::max(64, std::atoi(argv[1])) : 1920;
    // A 16:9 frame in whole pixels: 1920 gives 1080.
    const cv::Size size(width, width * 9 / 16);
    // The process id keeps runs at the same time in separate folders.
    const auto folder =
        std::filesystem::temp_directory_path() / ("velkor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "source.avi").string();
    const std::string target = (folder / "annotated.avi").string();
    if (!writeSource(source, size)) {
        std::fprintf(stderr, "cannot write the source video\n");
        return 1;
    }
    velkor::AnnotatedVideoJob job;
    auto opened = std::make_shared<velkor::VideoSource>();
    if (!opened->openVideo(source).ok()) {
        std::fprintf(stderr, "cannot open the source video\n");
        return 1;
    }
    job.source = opened;
    job.width0 = size.width;
    job.height0 = size.height;
    job.first = 0;
    job.last = kFrames - 1;
    for (int f = 0; f < kFrames; ++f) {
        job.heads[f] = cv::Point(100 + f, 100);
        job.tails[f] = cv::Point(120 + f, 110);
    }

    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    // Not atomic, unlike cancel and percent: the worker writes it, and main may read it only after
    // join.
    velkor::AnnotatedVideoResult result;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        result = velkor::writeAnnotatedVideo(
            job, target, [&](int p) { percent = p; }, &cancel);
    });
    while (percent < 25) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read just before the flag is set, so the latency covers the whole wait, including the time
    // the worker needs to notice the flag.
    const auto cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
    // Returns once writeAnnotatedVideo has returned, so any closing work it does counts towards
    // the stop.
    worker.join();
    const auto stopped = std::chrono::steady_clock::now();

    const double running = std::chrono::duration<double>(cancelled_at - start).count();
    // 2 s with 100 frames written gives 20 ms per frame; max avoids dividing by zero when none was
    // written.
    const double per_frame = running / std::max(1, result.frames_written);
    const double latency = std::chrono::duration<double>(stopped - cancelled_at).count();
    // Has to be checked before the folder is removed, or the answer would be no in every case.
    const bool left = std::filesystem::exists(target);
    std::filesystem::remove_all(folder);
    // An export that finished or failed by itself has no meaningful stop time, so no figures are
    // printed for it.
    if (result.status != velkor::VideoExportStatus::Cancelled) {
        std::fprintf(stderr, "the export was not cancelled: %s\n", result.message().c_str());
        return 1;
    }
    std::printf("frames %dx%d, %d written before the cancel took effect\n", size.width, size.height,
                result.frames_written);
    std::printf("one frame:            %.1f ms\n", per_frame * 1e3);
    std::printf("cancel to stop:       %.1f ms\n", latency * 1e3);
    // A value near 1 means the export stopped within about the time of one frame.
    std::printf("stop / one frame:     %.2f\n", latency / per_frame);
    std::printf("file left at target: %s\n", left ? "yes" : "no");
    return 0;
}
