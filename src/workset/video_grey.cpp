#include "workset/video_grey.h"

#include <algorithm>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libswscale/swscale.h>
}

namespace velkor {

void convertFrame(const AVFrame* f, SwsContext*& sws, int rotation, cv::Mat& out, cv::Mat* reuse) {
    // The converter works in groups of 8 pixels and leaves a row's last pixels unwritten unless the
    // row has room for a whole last group; it may also store a few bytes past the last row. So
    // the image gets columns and rows to spare.
    const int spare_rows = 64 / (3 * std::max(f->width, 1)) + 2;
    cv::Mat fresh;
    cv::Mat& padded = reuse ? *reuse : fresh;
    padded.create(f->height + spare_rows, (f->width + 7) / 8 * 8, CV_8UC3);
    cv::Mat bgr = padded(cv::Rect(0, 0, f->width, f->height));
    sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                               f->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) {
        out.release();
        return;
    }
    uint8_t* planes[4] = {bgr.data, nullptr, nullptr, nullptr};
    const int lines[4] = {static_cast<int>(bgr.step), 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, lines);
    switch (rotation) {
    case 90: cv::rotate(bgr, out, cv::ROTATE_90_CLOCKWISE); break;
    case 180: cv::rotate(bgr, out, cv::ROTATE_180); break;
    case 270: cv::rotate(bgr, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    // A whole frame of its own is handed over in one block, as every image is elsewhere.
    default: out = reuse || bgr.isContinuous() ? bgr : bgr.clone(); break;
    }
}

namespace {

// The pixels around part that are converted from colour for it: from an even column and row, of
// a size fixed by part's size so the converter is set up once. The frame's planes are cut there
// as they are read, and each pixel comes out as in a conversion of the whole frame, since it is
// made from its own luma and the chroma of its 2 x 2 block alone. Empty where that is not known
// to hold: other pixel formats, frames turned on display, odd frame sizes.
cv::Rect colourCrop(const AVFrame* f, int rotation, const cv::Rect& part) {
    const auto format = static_cast<AVPixelFormat>(f->format);
    const bool exact = rotation == 0 && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) &&
                       f->width % 2 == 0 && f->height % 2 == 0;
    if (!exact) return cv::Rect();
    const int w = std::min(f->width, (part.width + 1) / 2 * 2 + 2);
    const int h = std::min(f->height, (part.height + 1) / 2 * 2 + 2);
    return cv::Rect(std::min(part.x / 2 * 2, f->width - w), std::min(part.y / 2 * 2, f->height - h), w, h);
}

// The colour conversion of the whole frame and the one of parts have a converter each, so
// neither sets its converter up again when the search switches between them.
struct VideoGreyScratch : GreyScratch {
    ~VideoGreyScratch() override {
        sws_freeContext(whole_sws);
        sws_freeContext(part_sws);
    }
    SwsContext* whole_sws = nullptr;
    SwsContext* part_sws = nullptr;
    cv::Mat whole_padded, part_padded, colour;
};

}  // namespace

VideoFrame::VideoFrame() : frame(av_frame_alloc()) {}
VideoFrame::~VideoFrame() { av_frame_free(&frame); }

bool VideoFrame::empty() const { return !frame || !frame->buf[0]; }

bool VideoFrame::convert(cv::Rect part, cv::Rect keep, cv::Mat& grey,
                         std::unique_ptr<GreyScratch>& scratch) const {
    if (empty()) return false;
    const AVFrame* f = frame;
    const bool turned = rotation == 90 || rotation == 270;
    grey.create(turned ? f->width : f->height, turned ? f->height : f->width, CV_8UC1);
    part &= cv::Rect(0, 0, grey.cols, grey.rows);
    if (part.empty()) return true;
    const cv::Rect in = part & keep;
    if (!in.empty()) {
        auto* own = dynamic_cast<VideoGreyScratch*>(scratch.get());
        if (!own) {
            auto fresh = std::make_unique<VideoGreyScratch>();
            own = fresh.get();
            scratch = std::move(fresh);
        }
        VideoGreyScratch& s = *own;
        const cv::Rect crop = colourCrop(f, rotation, part);
        const bool cut_out = !crop.empty() && crop.size() != grey.size();
        if (!cut_out) {
            convertFrame(f, s.whole_sws, rotation, s.colour, &s.whole_padded);
        } else {
            AVFrame cut = *f;
            cut.width = crop.width;
            cut.height = crop.height;
            cut.data[0] = f->data[0] + static_cast<std::ptrdiff_t>(crop.y) * f->linesize[0] + crop.x;
            for (int p = 1; p < 3; ++p)
                cut.data[p] =
                    f->data[p] + static_cast<std::ptrdiff_t>(crop.y / 2) * f->linesize[p] + crop.x / 2;
            convertFrame(&cut, s.part_sws, 0, s.colour, &s.part_padded);
        }
        if (s.colour.empty()) return false;
        const cv::Point origin = cut_out ? crop.tl() : cv::Point();
        cv::Mat into = grey(in);
        toGrey(s.colour(in - origin), into);
    }
    zeroOutside(grey(part), keep - part.tl());
    return true;
}

}  // namespace velkor
