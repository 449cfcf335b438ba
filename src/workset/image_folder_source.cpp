/*
 * Presents a directory of still images as a source of numbered frames. open lists the images,
 * sorts their names, takes the frame size from the first one and, for 16-bit input, works out one
 * brightness scale. Each later fetch decodes its file from disk again and turns it into 8-bit BGR
 * using that size and scale, so open has to succeed first. A frame number is a position in the
 * sorted list. openFrameSource chooses between this source and the video file reader by whether
 * the path is a directory.
 */
#include "workset/image_folder_source.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "workset/video_source.h"

namespace velkor {

namespace fs = std::filesystem;

namespace {

// The 16-bit scale is taken from this many frames at the folder's start.
constexpr int kScaleFrames = 5;

// Judges by the name alone. The extension is lowered first, so IMG_1.TIF is taken as well as
// img_1.tif.
bool isImageName(const fs::path& file) {
    if (file.filename().string().starts_with('.')) return false;
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* known : {".tif", ".tiff", ".png", ".pgm", ".ppm", ".pnm", ".bmp", ".jpg", ".jpeg"})
        if (ext == known) return true;
    return false;
}

}  // namespace

// Walks both names in step, comparing digit runs as numbers and anything else character by
// character. For img_2 and img_10 the runs 2 and 10 differ in length, so img_2 comes first. No run
// is converted to an integer, so a long one cannot overflow.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            // Compared by value: leading zeros dropped, then the longer run is the larger number.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Both loops stop before the last digit, so 000 is compared as 0 and not as an empty
            // run.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Names equal by value, such as img_01 and img_1, fall back to plain string order. Different
    // names therefore never tie, and the sorted order does not depend on how the directory was
    // listed.
    return a < b;
}

VideoOpenResult ImageFolderSource::open(const std::string& folder, double fps) {
    VideoOpenResult result;
    result.path = folder;
    folder_ = folder;
    // Zero, a negative rate and NaN all fail the test and take the default.
    fps_ = fps > 0 ? fps : kDefaultFolderFps;
    files_.clear();
    size_ = {};
    scale_ = 1.0;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        result.status = VideoOpenStatus::Missing;
        result.detail = "no such folder";
        return result;
    }
    // Listing a directory needs read permission, and opening the files inside needs search
    // permission.
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        result.status = VideoOpenStatus::NoPermission;
        result.detail = std::strerror(errno);
        return result;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && isImageName(it->path()))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), naturalLess);
    for (const std::string& name : names) files_.push_back((fs::path(folder) / name).string());
    if (files_.empty()) {
        result.status = VideoOpenStatus::NoFrames;
        result.detail = "no image frames (TIFF, PNG, PGM/PPM, BMP, JPEG) in the folder";
        return result;
    }

    // The flags keep the depth stored in the file. Without IMREAD_ANYDEPTH a 16-bit image would
    // arrive as 8-bit and its scale could not be measured.
    const cv::Mat first = cv::imread(files_.front(), cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    if (first.empty() || (first.depth() != CV_8U && first.depth() != CV_16U)) {
        result.status = VideoOpenStatus::NoFrames;
        result.detail = "the first frame " + files_.front() + " cannot be read as an 8- or 16-bit image";
        // Emptying the list keeps frameCount at 0 after a failed open.
        files_.clear();
        return result;
    }
    size_ = first.size();
    if (first.depth() == CV_16U) {
        double brightest = 0;
        const int count = std::min(kScaleFrames, frameCount());
        for (int k = 0; k < count; ++k) {
            const cv::Mat frame = k == 0 ? first
                                         : cv::imread(files_[static_cast<std::size_t>(k)],
                                                      cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
            if (frame.empty() || frame.depth() != CV_16U) continue;
            double high = 0;
            // minMaxLoc searches single-channel data, so reshape(1) lays the colour channels out
            // as one.
            cv::minMaxLoc(frame.reshape(1), nullptr, &high);
            brightest = std::max(brightest, high);
        }
        // With a brightest value of 4095 the scale is about 0.062, which maps 4095 to 255 and 2048
        // to 128. An all-black start keeps 1 instead of dividing by zero.
        scale_ = brightest > 0 ? 255.0 / brightest : 1.0;
    }
    return result;
}

// Used by both fetchFrame and frameProblem, so the two agree on which frames read. out is written
// only on success.
bool ImageFolderSource::readFrame(const std::string& file, cv::Mat& out) const {
    cv::Mat image = cv::imread(file, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    if (image.empty() || image.size() != size_) return false;
    // convertTo saturates, so a later frame brighter than the measured ones is clipped at 255 and
    // does not wrap round.
    if (image.depth() == CV_16U)
        image.convertTo(image, CV_8U, scale_);
    else if (image.depth() != CV_8U)
        return false;
    switch (image.channels()) {
    case 1: cv::cvtColor(image, out, cv::COLOR_GRAY2BGR); break;
    case 3: out = image; break;
    case 4: cv::cvtColor(image, out, cv::COLOR_BGRA2BGR); break;
    default: return false;
    }
    return true;
}

std::string ImageFolderSource::frameProblem(int i) const {
    if (i < 0 || i >= frameCount()) return "";
    const std::string& file = files_[static_cast<std::size_t>(i)];
    const cv::Mat image = cv::imread(file, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    const auto text = [](cv::Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); };
    if (image.empty()) return file + " cannot be read as an image";
    if (image.size() != size_)
        return file + " is " + text(image.size()) + ", not the " + text(size_) + " of the first frame " +
               files_.front();
    cv::Mat frame;
    // Decoding and size have already passed, so what fails here is the depth or the number of
    // channels.
    if (!readFrame(file, frame)) return file + " is not an 8- or 16-bit grey or colour image";
    return "";
}

// out is released first, so a failed fetch cannot leave the previous picture in it. An index
// outside the list reports the frame count in end.
FetchResult ImageFolderSource::fetchFrame(int i, cv::Mat& out) {
    out.release();
    FetchResult r;
    if (i < 0 || i >= frameCount()) {
        r.end = frameCount();
        return r;
    }
    if (!readFrame(files_[static_cast<std::size_t>(i)], out)) {
        out.release();
        r.status = FetchStatus::Unreadable;
        return r;
    }
    r.status = FetchStatus::Ok;
    return r;
}

std::shared_ptr<FrameSource> ImageFolderSource::openCopy(VideoOpenResult* outcome) const {
    // The frames are files read anew on each fetch, so a copy shares nothing that could clash.
    if (outcome) *outcome = VideoOpenResult{VideoOpenStatus::Opened, folder_, {}};
    // The copy takes over the list, size and scale without listing the folder again, so frame
    // numbers mean the same in both.
    return std::make_shared<ImageFolderSource>(*this);
}

std::shared_ptr<FrameSource> openFrameSource(const std::string& path, double folder_fps,
                                             VideoOpenResult& outcome) {
    std::error_code ec;
    // A path that does not exist also gives false here and goes to the video reader, whose result
    // then fills outcome.
    if (fs::is_directory(path, ec)) {
        auto folder = std::make_shared<ImageFolderSource>();
        outcome = folder->open(path, folder_fps);
        return outcome.ok() ? folder : nullptr;
    }
    auto video = std::make_shared<VideoSource>();
    outcome = video->openVideo(path);
    return outcome.ok() ? video : nullptr;
}

}  // namespace velkor
