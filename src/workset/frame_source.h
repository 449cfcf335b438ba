#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace velkor {

// Why a video (or another source of frames) could not be opened.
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
    End,         // the index lies outside the frames the source really holds
};

struct FetchResult {
    FetchStatus status = FetchStatus::End;
    // With End: the number of frames the source really holds, so the first index past its end.
    int end = 0;
    // With End: the source stops before the frame count it announces (a cut-off file).
    bool truncated = false;

    bool ok() const { return status == FetchStatus::Ok; }
};

// A converting thread's own scratch (converter set-ups, buffers), kept between frames.
struct GreyScratch {
    virtual ~GreyScratch() = default;
};

// A fetched frame as its source handed it over, shared rather than copied, so that only the
// parts a caller reads are ever converted, and on the caller's own thread (see GreyConverter).
class DecodedFrame {
public:
    // What a source keeps of one frame, and how it turns into grey.
    class Content {
    public:
        virtual ~Content() = default;
        virtual bool empty() const = 0;
        // As GreyConverter::convert; scratch is the converting thread's own, null at first.
        virtual bool convert(cv::Rect part, cv::Rect keep, cv::Mat& grey,
                             std::unique_ptr<GreyScratch>& scratch) const = 0;
    };

    bool empty() const { return !content || content->empty(); }

    // The content as T, made anew unless it already is one: a source refills what it handed over
    // the last time, so a sequential reader allocates nothing per frame.
    template <class T>
    T& contentAs() {
        if (auto* own = dynamic_cast<T*>(content.get())) return *own;
        auto fresh = std::make_unique<T>();
        T& made = *fresh;
        content = std::move(fresh);
        return made;
    }

    // Owned by the source that filled it last.
    std::unique_ptr<Content> content;
};

// Converts fetched frames to grey a part at a time. Give each converting thread its own.
class GreyConverter {
public:
    // Into grey (sized to the frame; its buffer is reused): inside part, the frame's grey as
    // toGrey gives it where keep covers and 0 where it does not; outside part, grey keeps what
    // it held. False when the frame is empty or cannot be converted.
    bool convert(const DecodedFrame& frame, cv::Rect part, cv::Rect keep, cv::Mat& grey);

private:
    std::unique_ptr<GreyScratch> scratch_;
};

// Where frames come from: a video file, a folder of images, frames built in a test. Frames are
// addressed by their index in display order and every fetch yields exactly the frame asked for;
// fetches from several threads are serialised by the source.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // What the source is called in messages and in the names of files made from it (a path).
    virtual const std::string& name() const = 0;
    // The frame count the source announces (what the rest of the tool sizes its results by).
    virtual int frameCount() const = 0;
    // The frames the source really holds; below frameCount() for a cut-off file.
    virtual int framesPresent() const { return frameCount(); }
    bool truncated() const { return framesPresent() < frameCount(); }
    virtual cv::Size frameSize() const = 0;
    int width() const { return frameSize().width; }
    int height() const { return frameSize().height; }
    virtual double fps() const = 0;

    // Frame i into out (BGR, 8-bit); out is empty unless the status is Ok.
    virtual FetchResult fetchFrame(int i, cv::Mat& out) = 0;
    // Frame i as fetched, to be converted later by a GreyConverter; by default its colour image.
    virtual FetchResult fetchDecoded(int i, DecodedFrame& out);
    // The frames decoded to fetch frame i on its own, after reading elsewhere: 1 for a frame that
    // decodes alone (an image, a video's key frame), more for one decoded on from a key frame.
    virtual int fetchCost(int i) const;
    // Frame i's grey inside part (pixels outside keep 0), as GreyConverter::convert.
    FetchResult fetchGrey(int i, cv::Rect part, cv::Rect keep, cv::Mat& grey, GreyConverter& converter);

    // A source of its own on the same frames, for a worker that reads beside the others; null
    // when none can be opened, and outcome (when given) then says why.
    virtual std::shared_ptr<FrameSource> openCopy(VideoOpenResult* outcome = nullptr) const = 0;
};

// The grey image of a frame as every part of the tool computes it: RGB2GRAY applied to the
// B, G, R frame as read, so blue is weighted as red and red as blue.
void toGrey(const cv::Mat& frame, cv::Mat& grey);

// Whether the fish shows darker than the floor (the usual lit tank) or brighter (dark-field and
// infrared set-ups, dark tanks).
enum class FishContrast { Dark, Bright };

// Grey as every search step expects it, a dark fish on a lighter floor: a bright fish's grey is
// negated in place, so one search serves both.
void asDarkFish(cv::Mat grey, FishContrast contrast);

// Pixels of image outside keep become 0, as when it is copied through a mask of keep (keep in
// the image's own coordinates).
void zeroOutside(cv::Mat image, const cv::Rect& keep);

}  // namespace velkor
