#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>

namespace velkor {

// Why a video could not be opened.
enum class VideoOpenStatus {
    Opened,
    Missing,       // no file of that name
    Folder,        // the name is a folder
    NoPermission,  // the file cannot be read with the user's rights
    NotAVideo,     // the file holds no video stream the libraries can decode
    NoFrames,      // a video stream, but not one frame of it decodes
};

struct VideoOpenResult {
    VideoOpenStatus status = VideoOpenStatus::Opened;
    std::string path;
    std::string detail;  // the system's or the demuxer's own words, for logs

    bool ok() const { return status == VideoOpenStatus::Opened; }
    // "not a video: /a/b.avi (Invalid data found when processing input)" and the like, in English.
    std::string message() const;
};

const char* toString(VideoOpenStatus status);

enum class FetchStatus {
    Ok,
    Unreadable,  // the frame exists but does not decode (damaged); later frames may still read
    End,         // the index lies outside the frames the file really holds
};

struct FetchResult {
    FetchStatus status = FetchStatus::End;
    // With End: the number of frames the file really holds, so the first index past its end.
    int end = 0;
    // With End: the file stops before the frame count its header announces (a cut-off file).
    bool truncated = false;

    bool ok() const { return status == FetchStatus::Ok; }
};

// A decoded frame as the decoder handed it over, shared rather than copied, so that only the
// parts a caller reads are ever converted, and on the caller's own thread (see GreyConverter).
class DecodedFrame {
public:
    DecodedFrame();
    ~DecodedFrame();
    DecodedFrame(DecodedFrame&& other) noexcept;
    DecodedFrame& operator=(DecodedFrame&& other) noexcept;

    bool empty() const;

private:
    friend class VideoSource;
    friend class GreyConverter;
    struct Data;
    std::unique_ptr<Data> data_;
};

// Converts decoded frames to grey a part at a time. Give each converting thread its own.
class GreyConverter {
public:
    GreyConverter();
    ~GreyConverter();
    GreyConverter(const GreyConverter&) = delete;
    GreyConverter& operator=(const GreyConverter&) = delete;

    // Into grey (sized to the frame; its buffer is reused): inside part, the frame's grey as
    // toGrey gives it where keep covers and 0 where it does not; outside part, grey keeps what
    // it held. False when the frame is empty or cannot be converted.
    bool convert(const DecodedFrame& frame, cv::Rect part, cv::Rect keep, cv::Mat& grey);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The open video. Frames are addressed by their index in display order, found through an index of
// the container's packets built when the file is opened, so access is exact also on videos with a
// variable frame rate. Every fetch is serialised, so concurrent callers always get the frame they
// asked for; a fetch of a frame a little after the last one read decodes on without seeking, so a
// sequential walk decodes each frame once.
class VideoSource {
public:
    VideoSource();
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Opens path (UTF-8), indexes its frames and decodes frame 0; the result names why it failed.
    VideoOpenResult openVideo(const std::string& path);
    // The same, true when opened.
    bool open(const std::string& path);

    bool isOpened() const;
    const std::string& path() const { return path_; }
    // The frame count the container announces (what the rest of the tool sizes its results by).
    int frameCount() const { return num_frames_; }
    // The frames the file really holds; below frameCount() for a cut-off file.
    int framesPresent() const { return frames_present_; }
    bool truncated() const { return frames_present_ < num_frames_; }
    int width() const { return width_; }
    int height() const { return height_; }
    double fps() const { return fps_; }

    // Frame i into out (BGR, 8-bit); out is empty unless the status is Ok.
    FetchResult fetchFrame(int i, cv::Mat& out);
    // The same, true when the frame was read.
    bool fetch(int i, cv::Mat& out);
    // Frame i as decoded, to be converted later; out is empty unless the status is Ok.
    FetchResult fetchDecoded(int i, DecodedFrame& out);

private:
    struct Decoder;
    // Decodes frame i and hands it to take, which returns false when it cannot use it.
    template <typename Take>
    FetchResult fetchWith(int i, Take take);

    mutable std::mutex mutex_;
    std::unique_ptr<Decoder> decoder_;
    std::string path_;
    int num_frames_ = 0;
    int frames_present_ = 0;
    int width_ = 0;
    int height_ = 0;
    double fps_ = 0.0;
};

// Keeps the video libraries' own log lines ("moov atom not found", decoder warnings) off stderr
// unless verbose; quiet is the default. Call it before other threads open videos.
void setVideoLibraryLogging(bool verbose);

// The grey image of a frame as every part of the tool computes it: RGB2GRAY applied to the
// B, G, R frame as read, so blue is weighted as red and red as blue.
void toGrey(const cv::Mat& frame, cv::Mat& grey);

}  // namespace velkor
