#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/frame_source.h"

namespace velkor {

// The rate a folder of frames is taken to be shot at unless the user says otherwise: the frames
// carry none of their own.
constexpr double kDefaultFolderFps = 30.0;

// A folder of numbered image frames, as high-speed and machine-vision cameras write them (TIFF
// 8- or 16-bit, PNG, PGM/PPM, BMP, JPEG). Frames follow the natural order of the numbers in their
// names (img_2 before img_10); files of other kinds are skipped, and so are hidden files (the
// session kept in the folder, the "._img_1.png" a copy from a Mac leaves beside each frame). A
// frame that cannot be read or has another size than the first is unreadable, as a damaged video
// frame is. 16-bit frames are mapped to 8 bits by one scale for the whole folder: the brightest
// pixel of its first frames becomes 255.
class ImageFolderSource : public FrameSource {
public:
    // Lists the folder and reads its first frame; fps is what the frames are taken to be shot at.
    VideoOpenResult open(const std::string& folder, double fps = kDefaultFolderFps);

    const std::string& name() const override { return folder_; }
    int frameCount() const override { return static_cast<int>(files_.size()); }
    cv::Size frameSize() const override { return size_; }
    double fps() const override { return fps_; }
    FetchResult fetchFrame(int i, cv::Mat& out) override;
    // The same folder with the same frame list, read on its own.
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const override;

    const std::vector<std::string>& files() const { return files_; }
    // Why frame i does not read, naming its file ("f/img_2.png is 80x60, not the 64x48 of the
    // first frame f/img_1.png"); empty when it reads.
    std::string frameProblem(int i) const;
    // The factor a 16-bit frame's values are multiplied by; 1 for 8-bit frames.
    double scale() const { return scale_; }

private:
    bool readFrame(const std::string& file, cv::Mat& out) const;

    std::string folder_;
    std::vector<std::string> files_;
    cv::Size size_;
    double fps_ = kDefaultFolderFps;
    double scale_ = 1.0;
};

// The file names in natural order: runs of digits compare by their value.
bool naturalLess(const std::string& a, const std::string& b);

// Opens path as a folder of image frames when it is a folder, else as a video file.
std::shared_ptr<FrameSource> openFrameSource(const std::string& path, double folder_fps,
                                             VideoOpenResult& outcome);

}  // namespace velkor
