// Frames per second of the annotated video export against a plain decode-and-encode of the same
// frames. Usage: bench_export_video [frame count, default 1000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "results/annotated_video.h"
#include "workset/video_source.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFps = 30.0;

// The path wraps inside the picture: x stays in 100 to 539 and y in 120 to 359. Frame 63 gives x =
// 100 + 441 % 440 = 101 and y = 120 + 189 = 309. Both the drawn source and the job's heads use it,
// so the marks land on the fish.
cv::Point fishAt(int f) { return cv::Point(100 + (f * 7) % 440, 120 + (f * 3) % 240); }

bool writeSource(const std::string& path, int frames) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), kFps,
                           cv::Size(kWidth, kHeight));
    if (!writer.isOpened()) return false;
    cv::Mat texture(kHeight, kWidth, CV_8UC3);
    cv::randu(texture, cv::Scalar::all(100), cv::Scalar::all(140));
    cv::GaussianBlur(texture, texture, cv::Size(9, 9), 3);
    cv::Mat frame;
    for (int f = 0; f < frames; ++f) {
        // Starts from the clean texture each time; otherwise the ellipses of earlier frames would
        // pile up.
        texture.copyTo(frame);
        cv::ellipse(frame, fishAt(f), cv::Size(14, 5), f % 180, 0, 360, cv::Scalar(40, 50, 60), cv::FILLED);
        writer.write(frame);
    }
    return true;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The baseline uses the same codec, frame size and source as the export but draws nothing. Opening
// both files is part of the time.
double plainReencode(const std::string& source, const std::string& target, int frames) {
    const auto start = std::chrono::steady_clock::now();
    cv::VideoCapture cap(source, cv::CAP_FFMPEG);
    cv::VideoWriter writer(target, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                           cap.get(cv::CAP_PROP_FPS), cv::Size(kWidth, kHeight));
    cv::Mat frame;
    for (int f = 0; f < frames && cap.read(frame); ++f) writer.write(frame);
    // Closes the file before the clock is read, so finishing the output is counted too.
    writer.release();
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const auto folder =
        std::filesystem::temp_directory_path() / ("velkor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "source.avi").string();
    if (!writeSource(source, frames)) {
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
    job.width0 = kWidth;
    job.height0 = kHeight;
    job.first = 0;
    job.last = frames - 1;
    for (int f = 0; f < frames; ++f) {
        job.heads[f] = fishAt(f);
        // A fixed offset from the head; it does not follow the turning angle of the drawn ellipse.
        job.tails[f] = fishAt(f) + cv::Point(12, 4);
    }
    job.boxarea = cv::Rect(0, 0, kWidth, kHeight);
    job.aquabox = cv::Rect(35, 20, 570, 440);
    job.box_area_set = true;
    job.ROIs = {cv::Rect(100, 80, 120, 150), cv::Rect(300, 80, 120, 150)};
    job.ROI_color = {cv::Scalar(0, 0, 255), cv::Scalar(128, 255, 255)};
    job.roi_set = true;
    // Switches on the original picture and all four marks, so the export does its drawing work on
    // top of the decode and encode.
    job.elements.original = job.elements.head = job.elements.tail = job.elements.box = job.elements.roi =
        true;

    // Best of two alternating rounds: the machine is shared, so single runs are noisy.
    double plain = 1e300, exported = 1e300;
    velkor::AnnotatedVideoResult r;
    int last_percent = 0;
    for (int round = 0; round < 2; ++round) {
        plain = std::min(plain, plainReencode(source, (folder / "plain.avi").string(), frames));
        const auto start = std::chrono::steady_clock::now();
        // Runs on this thread and returns when the export ends. The callback keeps the latest
        // percentage, which must have reached 100 for the result to be accepted.
        r = velkor::saving_video(job, (folder / "annotated.avi").string(), [&](int p) { last_percent = p; });
        exported = std::min(exported, seconds(start));
    }

    // Comes before the check so that a failed export leaves no files behind either.
    std::filesystem::remove_all(folder);
    // An export that stopped early would look fast, so the speed is reported only if the status,
    // the frame count and the final percentage all agree.
    if (r.status != velkor::VideoExportStatus::Written || r.frames_written != frames || last_percent != 100) {
        std::fprintf(stderr, "export failed: %s; %d frames written\n", r.message().c_str(), r.frames_written);
        return 1;
    }
    // 1000 frames in 4 s plain and 5 s exported give 250 and 200 frames/s, a ratio of 0.80.
    const double plain_fps = frames / plain, export_fps = frames / exported;
    std::printf("frames %d, %dx%d\n", frames, kWidth, kHeight);
    std::printf("plain decode+encode: %.1f frames/s (%.2f s)\n", plain_fps, plain);
    std::printf("annotated export:    %.1f frames/s (%.2f s)\n", export_fps, exported);
    std::printf("export / plain:      %.2f\n", export_fps / plain_fps);
    return 0;
}
