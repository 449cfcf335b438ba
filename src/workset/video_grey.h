#pragma once
// Decoded video frames as handed over by VideoSource, and their conversion to colour and to grey
// of parts. Used by the video source only.
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "workset/frame_source.h"

struct SwsContext;

namespace velkor {

// The frame f into out as 8-bit BGR, turned by rotation (0, 90, 180, 270) as on display; sws is
// the converter, set up again only when the frame's format changes. With reuse, out shares that
// buffer. out is empty when the frame cannot be converted.
void convertFrame(const AVFrame* f, SwsContext*& sws, int rotation, cv::Mat& out, cv::Mat* reuse = nullptr);

// A frame out of the decoder, converted a part at a time on the thread that reads it.
class VideoFrame : public DecodedFrame::Content {
public:
    VideoFrame();
    ~VideoFrame() override;
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    bool empty() const override;
    bool convert(cv::Rect part, cv::Rect keep, cv::Mat& grey,
                 std::unique_ptr<GreyScratch>& scratch) const override;

    AVFrame* frame;
    int rotation = 0;
};

}  // namespace velkor
