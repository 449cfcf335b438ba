/*
 * Provides the default way from a fetched frame to its grey image, and the grey operations
 * themselves. fetchGrey calls fetchDecoded, which by default has fetchFrame fill a ColourFrame,
 * and the converter then lets that content write the part asked for. A source with another form of
 * frame overrides fetchDecoded and supplies its own Content.
 */
#include "workset/frame_source.h"

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {

// A frame kept as its colour image, for sources that have nothing cheaper to hand over.
class ColourFrame : public DecodedFrame::Content {
public:
    cv::Mat bgr;

    bool empty() const override { return bgr.empty(); }

    bool convert(cv::Rect part, cv::Rect keep, cv::Mat& grey, std::unique_ptr<GreyScratch>&) const override {
        if (bgr.empty()) return false;
        // create leaves a buffer of the right size and type alone, which is how pixels outside
        // part survive from call to call.
        grey.create(bgr.size(), CV_8UC1);
        part &= cv::Rect(0, 0, grey.cols, grey.rows);
        if (part.empty()) return true;
        const cv::Rect in = part & keep;
        if (!in.empty()) {
            // into shares grey's pixels and already has the size and type cvtColor needs, so the
            // result lands in grey itself.
            cv::Mat into = grey(in);
            toGrey(bgr(in), into);
        }
        // keep is shifted into the coordinates of part: with part at (10, 20), a keep at (15, 20)
        // becomes (5, 0).
        zeroOutside(grey(part), keep - part.tl());
        return true;
    }
};

}  // namespace

const char* toString(VideoOpenStatus status) {
    switch (status) {
    case VideoOpenStatus::Opened: return "opened";
    case VideoOpenStatus::Missing: return "no such file";
    case VideoOpenStatus::Folder: return "is a folder, not a video file";
    case VideoOpenStatus::NoPermission: return "no permission to read";
    case VideoOpenStatus::NotAVideo: return "not a video";
    case VideoOpenStatus::NoFrames: return "no frame of the video can be decoded";
    }
    return "unknown";
}

std::string VideoOpenResult::message() const {
    std::string text = std::string(toString(status)) + ": " + path;
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

bool GreyConverter::convert(const DecodedFrame& frame, cv::Rect part, cv::Rect keep, cv::Mat& grey) {
    // The empty test comes first because it also covers a frame with no content to call.
    return !frame.empty() && frame.content->convert(part, keep, grey, scratch_);
}

int FrameSource::fetchCost(int) const { return 1; }

FetchResult FrameSource::fetchDecoded(int i, DecodedFrame& out) {
    return fetchFrame(i, out.contentAs<ColourFrame>().bgr);
}

FetchResult FrameSource::fetchGrey(int i, cv::Rect part, cv::Rect keep, cv::Mat& grey,
                                   GreyConverter& converter) {
    DecodedFrame frame;
    FetchResult fetched = fetchDecoded(i, frame);
    // Only a successful fetch is converted, so End and its frame count reach the caller unchanged.
    if (fetched.ok() && !converter.convert(frame, part, keep, grey)) fetched.status = FetchStatus::Unreadable;
    return fetched;
}

void toGrey(const cv::Mat& frame, cv::Mat& grey) { cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY); }

void asDarkFish(cv::Mat grey, FishContrast contrast) {
    // On 8-bit grey this is 255 minus the value, so 200 becomes 55. The Mat passed by value still
    // shares the caller's pixels.
    if (contrast == FishContrast::Bright) cv::bitwise_not(grey, grey);
}

void zeroOutside(cv::Mat image, const cv::Rect& keep) {
    const cv::Rect whole(0, 0, image.cols, image.rows);
    const cv::Rect in = keep & whole;
    if (in == whole) return;
    if (in.empty()) {
        image.setTo(0);
        return;
    }
    // Four bands surround the kept area. In a 10 x 10 image with a 4 x 4 keep at (2, 3), they are
    // rows 0 to 2, rows 7 to 9, then columns 0 to 1 and 6 to 9 of rows 3 to 6.
    image.rowRange(0, in.y).setTo(0);
    image.rowRange(in.y + in.height, image.rows).setTo(0);
    image(cv::Rect(0, in.y, in.x, in.height)).setTo(0);
    image(cv::Rect(in.x + in.width, in.y, image.cols - in.x - in.width, in.height)).setTo(0);
}

}  // namespace velkor
