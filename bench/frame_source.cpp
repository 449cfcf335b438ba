// Decoding speed of VideoSource::fetch walked 0 … n−1 against a plain sequential
// cv::VideoCapture read of the same H.264 file, and the cost of a random fetch.
//   bench_frame_source [frames=1000]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "workset/video_source.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A textured, moving scene so the encoder produces ordinary P-frames, not near-empty ones.
bool writeVideo(const std::string& path, int frames, const char* fourcc) {
    // The four characters of fourcc are read by index, so the string must hold at least four; the
    // frame size here has to match the 640 x 480 images written below.
    cv::VideoWriter writer(path, cv::CAP_FFMPEG,
                           cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]), 30.0,
                           cv::Size(640, 480));
    // Returning false here is what lets main try again with another codec on the same path.
    if (!writer.isOpened()) return false;
    cv::Mat background(480, 640, CV_8UC3);
    cv::randu(background, cv::Scalar::all(90), cv::Scalar::all(160));
    cv::GaussianBlur(background, background, cv::Size(9, 9), 3);
    cv::Mat frame;
    for (int i = 0; i < frames; ++i) {
        // Every frame starts from a fresh copy of the background; drawing straight onto the last
        // frame would leave a trail of old ellipses and numbers.
        background.copyTo(frame);
        // The centre stays within x 70 to 570 and y 60 to 420, so the ellipse, at most 18 pixels
        // from centre to tip, never leaves the picture.
        const cv::Point fish(320 + static_cast<int>(250 * std::sin(i * 0.05)),
                             240 + static_cast<int>(180 * std::cos(i * 0.031)));
        cv::ellipse(frame, fish, cv::Size(18, 6), i % 360, 0, 360, cv::Scalar(30, 30, 30), cv::FILLED);
        cv::putText(frame, std::to_string(i), cv::Point(10, 30), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                    cv::Scalar(255, 255, 255), 2);
        writer.write(frame);
    }
    return true;
}

double plainDecodeFps(const std::string& path, int& frames_read) {
    cv::VideoCapture cap(path, cv::CAP_FFMPEG);
    cv::Mat m;
    frames_read = 0;
    // The clock starts after the file is opened, here and in sourceWalkFps, so neither rate
    // includes the opening. A capture that failed to open reads nothing and gives 0.
    const auto start = Clock::now();
    while (cap.read(m) && !m.empty()) ++frames_read;
    return frames_read / secondsSince(start);
}

double sourceWalkFps(const std::string& path, int frames, int& frames_read) {
    velkor::VideoSource source;
    // On this early return frames_read keeps the value the caller passed in.
    if (!source.openVideo(path).ok()) return 0.0;
    cv::Mat m;
    frames_read = 0;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        // A failed fetch is not counted but the walk goes on to the next index, whereas the plain
        // read stops at its first failure.
        if (source.fetchFrame(i, m).ok()) ++frames_read;
    }
    return frames_read / secondsSince(start);
}

double randomFetchMs(const std::string& path, int frames, int fetches) {
    velkor::VideoSource source;
    if (!source.openVideo(path).ok()) return 0.0;
    // The fixed seed makes each run ask for the same sequence of frames for a given length.
    std::mt19937 rng(11);
    // Both bounds are inclusive, hence frames - 1; frames must be at least 1.
    std::uniform_int_distribution<int> pick(0, frames - 1);
    cv::Mat m;
    const auto start = Clock::now();
    for (int k = 0; k < fetches; ++k) source.fetchFrame(pick(rng), m).ok();
    return 1000.0 * secondsSince(start) / fetches;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 through atoi and is then raised to 10.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("velkor-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "walk.mp4").string();

    const char* codec = "avc1";
    if (!writeVideo(path, frames, codec)) {
        codec = "mp4v";
        if (!writeVideo(path, frames, codec)) {
            std::fprintf(stderr, "cannot write a test video to %s\n", path.c_str());
            std::filesystem::remove_all(dir);
            return 1;
        }
    }
    std::printf("video: %d frames, 640 x 480, %s in .mp4\n", frames, codec);

    // Warm the file cache, then alternate the two walks and keep the best of each.
    int read = 0;
    // The rate of this first pass is thrown away.
    plainDecodeFps(path, read);
    double plain = 0.0, source = 0.0;
    int plain_read = 0, source_read = 0;
    for (int round = 0; round < 2; ++round) {
        plain = std::max(plain, plainDecodeFps(path, plain_read));
        source = std::max(source, sourceWalkFps(path, frames, source_read));
    }
    const double ratio = plain > 0 ? source / plain : 0.0;
    std::printf("plain VideoCapture read:   %8.1f frames/s (%d frames)\n", plain, plain_read);
    std::printf("VideoSource::fetch 0..n-1: %8.1f frames/s (%d frames)\n", source, source_read);
    std::printf("ratio: %.3f (%s, at least 0.9 wanted)\n", ratio, ratio >= 0.9 ? "ok" : "TOO SLOW");
    std::printf("random fetch: %.2f ms per frame\n", randomFetchMs(path, frames, 40));

    std::filesystem::remove_all(dir);
    // The exit code carries the verdict: 460 against 500 frames/s is 0.92 and gives 0, 440 against
    // 500 is 0.88 and gives 2; 1 means no video could be written.
    return ratio >= 0.9 ? 0 : 2;
}
