/*
 * Supplies scratch folders, whole-file reading and writing, and videos whose frames identify
 * themselves. writeNumberedVideo paints each frame's index as a row of black and white cells, and
 * readFrameNumber recovers it by averaging the same cells, so a test can tell which frame it was
 * given. Both rely on one cell layout, which must stay the same between writing and reading.
 */
#include "support/test_video.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace velkor::testing {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {
// Twelve bits cover frames 0 to 4095; higher bits are not drawn, so frame 4096 would read back as
// 0.
constexpr int kBits = 12;
constexpr int kCell = 16;

// Bit 0 is leftmost. Cells are 12 pixels wide at a pitch of 16, so bit 11 covers columns 184 to
// 195, and the 4-pixel gaps keep neighbours from blurring into each other.
cv::Rect cellRect(int bit) { return cv::Rect(8 + bit * kCell, 8, kCell - 4, kCell - 4); }
}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("velkor-test-" + std::to_string(rd()));
        // Gives false when the folder already exists, so a name in use leads to another draw
        // instead of a shared folder; other failures throw and end the loop.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            break;
        }
    }
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool writeNumberedVideo(const std::string& path, int frames, int width, int height, const std::string& fourcc,
                        double fps) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG,
                           cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]), fps,
                           cv::Size(width, height));
    if (!writer.isOpened()) return false;
    cv::Mat frame(height, width, CV_8UC3);
    for (int i = 0; i < frames; ++i) {
        frame.setTo(cv::Scalar(200, 160, 120));
        for (int b = 0; b < kBits; ++b) {
            const bool on = (i >> b) & 1;
            cv::rectangle(frame, cellRect(b), on ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0),
                          cv::FILLED);
        }
        writer.write(frame);
    }
    return true;
}

int readFrameNumber(const cv::Mat& frame) {
    // The full row needs at least 200 columns and 24 rows; a smaller frame would put cells outside
    // the image.
    if (frame.empty() || frame.cols < 8 + kBits * kCell || frame.rows < 8 + kCell) return -1;
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    int value = 0;
    for (int b = 0; b < kBits; ++b) {
        const double mean = cv::mean(grey(cellRect(b)))[0];
        // Drawn cells average near 255 or near 0, and the band between 80 and 170 means no number
        // was drawn. The plain background, BGR 200, 160, 120, has a grey of about 153 and so gives
        // -1.
        if (mean > 170)
            value |= 1 << b;
        else if (mean > 80)
            return -1;
    }
    return value;
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::shared_ptr<VideoSource> openedVideo(const std::string& path) {
    auto video = std::make_shared<VideoSource>();
    return video->openVideo(path).ok() ? video : nullptr;
}

bool writeFramesAsPng(const std::string& video_path, const std::string& folder, const std::string& prefix) {
    const std::shared_ptr<VideoSource> video = openedVideo(video_path);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!video || error) return false;
    cv::Mat frame;
    // Stops at the first frame that fails, leaving the images written before it in the folder.
    for (int i = 0; i < video->frameCount(); ++i)
        if (!video->fetchFrame(i, frame).ok() ||
            !cv::imwrite(folder + "/" + prefix + std::to_string(i) + ".png", frame))
            return false;
    return true;
}

}  // namespace velkor::testing
