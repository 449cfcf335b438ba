// Reading a folder of image frames through the frame reader (read ahead on its own thread, grey
// of the whole frame on the caller's) against a plain sequential cv::imread loop over the same
// files, for 8-bit PNG and 16-bit TIFF frames of a generated fish video. The median of five
// paired rounds is given, every other one reading through the reader first.
//   bench_image_folder [frames=300]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "synth/fish_video.h"
#include "tracking/frame_reader.h"
#include "workset/image_folder_source.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void benchFolder(const std::string& folder, const char* kind) {
    auto source = std::make_shared<velkor::ImageFolderSource>();
    if (!source->open(folder).ok()) {
        std::fprintf(stderr, "cannot open %s\n", folder.c_str());
        std::exit(1);
    }
    const auto plain = [&] {
        const auto start = Clock::now();
        cv::Mat image, grey;
        for (const std::string& file : source->files()) {
            image = cv::imread(file, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
            if (image.channels() == 3) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        }
        return source->frameCount() / secondsSince(start);
    };
    const auto reader = [&] {
        const auto start = Clock::now();
        velkor::FrameReader frames(source, 0, cv::Rect(cv::Point(), source->frameSize()));
        cv::Mat grey;
        int read = 0;
        while (frames.next(grey)) ++read;
        return read / secondsSince(start);
    };
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        double p = 0, r = 0;
        if (round % 2 == 0) {
            p = plain();
            r = reader();
        } else {
            r = reader();
            p = plain();
        }
        ratios.push_back(r / p);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s, %d frames: frame reader / plain imread loop %.2f (rounds from %.2f to %.2f)\n", kind,
                source->frameCount(), ratios[ratios.size() / 2], ratios.front(), ratios.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    const auto root = std::filesystem::temp_directory_path() / "velkor-bench-image-folder";
    std::filesystem::remove_all(root);
    const std::string png = (root / "png").string(), tiff = (root / "tiff").string();
    std::filesystem::create_directories(png);
    std::filesystem::create_directories(tiff);
    velkor::FishVideoOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = frames;
    cv::Mat grey, wide;
    for (int i = 0; i < frames; ++i) {
        const cv::Mat frame = velkor::renderFishFrame(o, i);
        cv::imwrite(png + "/frame_" + std::to_string(i) + ".png", frame);
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        grey.convertTo(wide, CV_16U, 200.0);
        cv::imwrite(tiff + "/frame_" + std::to_string(i) + ".tif", wide);
    }
    benchFolder(png, "640 x 480 PNG, 8-bit colour");
    benchFolder(tiff, "640 x 480 TIFF, 16-bit grey");
    std::filesystem::remove_all(root);
    return 0;
}
