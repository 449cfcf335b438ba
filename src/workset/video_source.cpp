#include "workset/video_source.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace velkor {

namespace {

std::atomic<bool> library_verbose{false};
bool quiet_env_set = false;
const char* const kOpenCvLogLevelVariable = "OPENCV_FFMPEG_LOGLEVEL";

void libraryLog(void* context, int level, const char* format, va_list arguments) {
    if (library_verbose.load(std::memory_order_relaxed))
        av_log_default_callback(context, level, format, arguments);
}

// OpenCV resets the library's log level whenever it opens a file, so the callback is what keeps
// the lines away; it is put back on every open of ours in case OpenCV replaced it.
void applyLibraryLogging() {
    av_log_set_callback(libraryLog);
    av_log_set_level(library_verbose.load() ? AV_LOG_WARNING : AV_LOG_QUIET);
}

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct PacketInfo {
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    bool key = false;
    bool shown = true;  // false for packets the container marks as decoded but not displayed
};

// Pixels of image outside keep become 0, as when it is copied through a mask of keep (keep in
// the image's own coordinates).
void zeroOutside(cv::Mat image, const cv::Rect& keep) {
    const cv::Rect whole(0, 0, image.cols, image.rows);
    const cv::Rect in = keep & whole;
    if (in == whole) return;
    if (in.empty()) {
        image.setTo(0);
        return;
    }
    image.rowRange(0, in.y).setTo(0);
    image.rowRange(in.y + in.height, image.rows).setTo(0);
    image(cv::Rect(0, in.y, in.x, in.height)).setTo(0);
    image(cv::Rect(in.x + in.width, in.y, image.cols - in.x - in.width, in.height)).setTo(0);
}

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

void setVideoLibraryLogging(bool verbose) {
    library_verbose = verbose;
    if (!verbose && std::getenv(kOpenCvLogLevelVariable) == nullptr) {
        ::setenv(kOpenCvLogLevelVariable, "-8", 1);
        quiet_env_set = true;
    } else if (verbose && quiet_env_set) {
        ::unsetenv(kOpenCvLogLevelVariable);
        quiet_env_set = false;
    }
    applyLibraryLogging();
}

struct VideoSource::Decoder {
    ~Decoder() { close(); }

    void close() {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_frame_free(&held_frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Opens the container and the decoder; detail gets the library's reason on failure.
    bool openFile(const std::string& path, std::string& detail) {
        int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (r < 0) {
            detail = libraryError(r);
            return false;
        }
        r = avformat_find_stream_info(format, nullptr);
        if (r < 0) {
            detail = libraryError(r);
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0) {
            detail =
                stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video stream" : "no video stream";
            return false;
        }
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) {
            detail = "cannot set up the decoder";
            return false;
        }
        codec->thread_count = std::min(cv::getNumberOfCPUs(), 16);
        codec->pkt_timebase = format->streams[stream]->time_base;
        r = avcodec_open2(codec, decoder, nullptr);
        if (r < 0) {
            detail = libraryError(r);
            return false;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        held_frame = av_frame_alloc();
        return packet && frame && held_frame;
    }

    // Reads every packet of the video stream once, without decoding, and orders them for display.
    void buildIndex() {
        int r = 0;
        while ((r = av_read_frame(format, packet)) >= 0) {
            if (packet->stream_index == stream) {
                PacketInfo info;
                info.dts = packet->dts;
                info.pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                info.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                info.shown = (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
                if (packet->flags & AV_PKT_FLAG_CORRUPT)
                    ++corrupt_count;
                else
                    corrupt_count = 0;
                packets.push_back(info);
            }
            av_packet_unref(packet);
        }
        // A cut-off file ends in a packet the demuxer could only read in part: not a frame.
        packets.resize(packets.size() - static_cast<std::size_t>(corrupt_count));
        if (!packets.empty() &&
            !std::any_of(packets.begin(), packets.end(), [](const PacketInfo& p) { return p.key; }))
            packets.front().key = true;

        std::vector<int> shown;
        for (int d = 0; d < static_cast<int>(packets.size()); ++d)
            if (packets[static_cast<std::size_t>(d)].shown) shown.push_back(d);
        by_timestamp = true;
        for (int d : shown)
            if (packets[static_cast<std::size_t>(d)].pts == AV_NOPTS_VALUE) by_timestamp = false;
        for (std::size_t d = 1; d < packets.size(); ++d)
            if (packets[d].dts == AV_NOPTS_VALUE || packets[d - 1].dts == AV_NOPTS_VALUE ||
                packets[d].dts <= packets[d - 1].dts)
                by_timestamp = false;
        if (by_timestamp) {
            std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
                return packets[static_cast<std::size_t>(a)].pts < packets[static_cast<std::size_t>(b)].pts;
            });
            for (std::size_t k = 1; k < shown.size(); ++k)
                if (packets[static_cast<std::size_t>(shown[k])].pts ==
                    packets[static_cast<std::size_t>(shown[k - 1])].pts)
                    by_timestamp = false;
        }
        if (!by_timestamp) {
            shown.clear();
            for (int d = 0; d < static_cast<int>(packets.size()); ++d) shown.push_back(d);
        }
        display_to_decode = shown;
        std::vector<int> decode_to_display(packets.size(), -1);
        for (std::size_t f = 0; f < shown.size(); ++f)
            decode_to_display[static_cast<std::size_t>(shown[f])] = static_cast<int>(f);
        pts_to_frame.clear();
        if (by_timestamp) {
            for (std::size_t f = 0; f < shown.size(); ++f)
                pts_to_frame.emplace_back(packets[static_cast<std::size_t>(shown[f])].pts,
                                          static_cast<int>(f));
        }
        // Decoding for frame f starts at the last key packet before it whose own frame is not
        // displayed after f (a key frame shown later would not bring f out of the decoder).
        start_for.assign(shown.size(), 0);
        for (std::size_t f = 0; f < shown.size(); ++f) {
            int k = shown[f];
            while (k > 0) {
                const PacketInfo& p = packets[static_cast<std::size_t>(k)];
                const int shown_as = decode_to_display[static_cast<std::size_t>(k)];
                if (p.key && shown_as <= static_cast<int>(f)) break;
                --k;
            }
            start_for[f] = k;
        }
    }

    // Positions the demuxer so that the next packet read is the one of decode index k.
    bool seekTo(int k, const std::string& path) {
        avcodec_flush_buffers(codec);
        held = false;
        av_frame_unref(held_frame);
        flushed = false;
        last_out = -1;
        pending = false;
        next_packet = 0;
        const bool by_seek = by_timestamp && k > 0 &&
                             av_seek_frame(format, stream, packets[static_cast<std::size_t>(k)].dts,
                                           AVSEEK_FLAG_BACKWARD) >= 0;
        if (!by_seek && !rewind(path)) return false;
        const int64_t target_dts = by_seek ? packets[static_cast<std::size_t>(k)].dts : AV_NOPTS_VALUE;
        // Skip forward to k: after a timestamp seek by dts, from the start by counting.
        while (true) {
            int r = readVideoPacket();
            if (r < 0) return false;
            if (by_seek) {
                if (packet->dts == target_dts) break;
                if (packet->dts > target_dts) {
                    av_packet_unref(packet);
                    if (!rewind(path)) return false;
                    return skipFromStart(k);
                }
                av_packet_unref(packet);
                continue;
            }
            if (next_packet == k) break;
            av_packet_unref(packet);
            ++next_packet;
        }
        next_packet = k;
        pending = true;
        positioned = true;
        return true;
    }

    bool skipFromStart(int k) {
        next_packet = 0;
        while (true) {
            if (readVideoPacket() < 0) return false;
            if (next_packet == k) break;
            av_packet_unref(packet);
            ++next_packet;
        }
        pending = true;
        positioned = true;
        return true;
    }

    // Back to the first packet: a seek to its time, or reopening the file when that fails.
    bool rewind(const std::string& path) {
        if (!packets.empty() && packets.front().dts != AV_NOPTS_VALUE &&
            av_seek_frame(format, stream, packets.front().dts, AVSEEK_FLAG_BACKWARD) >= 0) {
            if (readVideoPacket() >= 0 && packet->dts == packets.front().dts) {
                pending_first = true;
                return true;
            }
            av_packet_unref(packet);
        }
        pending_first = false;
        avformat_close_input(&format);
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0 || stream >= static_cast<int>(format->nb_streams))
            return false;
        return true;
    }

    // The next packet of the video stream into packet; < 0 at the end or on a read error.
    int readVideoPacket() {
        if (pending_first) {
            pending_first = false;
            return 0;
        }
        while (true) {
            const int r = av_read_frame(format, packet);
            if (r < 0) return r;
            if (packet->stream_index == stream) return 0;
            av_packet_unref(packet);
        }
    }

    int frameIndexOf(const AVFrame* f) const {
        if (!by_timestamp) return last_out + 1;
        const int64_t t = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
        const auto it = std::lower_bound(pts_to_frame.begin(), pts_to_frame.end(), std::make_pair(t, -1));
        if (it == pts_to_frame.end() || it->first != t) return last_out + 1;
        return it->second;
    }

    // Decodes on until frame i comes out (Ok) or a later one does, or the decoder runs dry
    // (Unreadable: frame i did not decode).
    FetchStatus decodeTo(int i) {
        int errors = 0;
        while (true) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                const int index = frameIndexOf(frame);
                if (index <= last_out) {
                    av_frame_unref(frame);
                    continue;
                }
                if (index == i) {
                    last_out = i;
                    return FetchStatus::Ok;
                }
                if (index < i) {
                    last_out = index;
                    av_frame_unref(frame);
                    continue;
                }
                av_frame_unref(held_frame);
                av_frame_move_ref(held_frame, frame);
                held = true;
                held_index = index;
                return FetchStatus::Unreadable;
            }
            if (r == AVERROR_EOF) {
                positioned = false;
                return FetchStatus::Unreadable;
            }
            if (r != AVERROR(EAGAIN)) {
                // A damaged frame reported by a threaded decoder; the next ones may be fine.
                if (++errors > 1000) {
                    positioned = false;
                    return FetchStatus::Unreadable;
                }
                continue;
            }
            if (flushed) {
                positioned = false;
                return FetchStatus::Unreadable;
            }
            if (!pending && readVideoPacket() < 0) {
                avcodec_send_packet(codec, nullptr);
                flushed = true;
                continue;
            }
            pending = false;
            const int sent = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            ++next_packet;
            if (sent == AVERROR(EAGAIN)) positioned = false;  // not expected after EAGAIN from receive
        }
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held_frame = nullptr;
    SwsContext* sws = nullptr;
    int stream = -1;
    int rotation = 0;

    std::vector<PacketInfo> packets;  // decode order
    std::vector<int> display_to_decode;
    std::vector<std::pair<int64_t, int>> pts_to_frame;
    std::vector<int> start_for;  // frame -> decode index of its key packet
    bool by_timestamp = true;
    int corrupt_count = 0;

    bool positioned = false;     // decoding runs continuously from a key packet
    bool pending = false;        // packet holds the next packet to send
    bool pending_first = false;  // packet holds the first packet after a rewind
    bool flushed = false;
    bool held = false;  // held_frame holds a decoded frame after the one last asked for
    int held_index = -1;
    int next_packet = 0;  // decode index of the next packet to send
    int last_out = -1;    // display index of the last frame out of the decoder
};

VideoSource::VideoSource() = default;
VideoSource::~VideoSource() = default;

namespace {

void convertFrame(const AVFrame* f, SwsContext*& sws, int rotation, cv::Mat& out, cv::Mat* reuse = nullptr) {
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

}  // namespace

struct DecodedFrame::Data {
    Data() : frame(av_frame_alloc()) {}
    ~Data() { av_frame_free(&frame); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    AVFrame* frame;
    int rotation = 0;
};

DecodedFrame::DecodedFrame() = default;
DecodedFrame::~DecodedFrame() = default;
DecodedFrame::DecodedFrame(DecodedFrame&& other) noexcept = default;
DecodedFrame& DecodedFrame::operator=(DecodedFrame&& other) noexcept = default;

bool DecodedFrame::empty() const { return !data_ || !data_->frame || !data_->frame->buf[0]; }

// The colour conversion of the whole frame and the one of parts have a converter each, so
// neither sets its converter up again when the search switches between them.
struct GreyConverter::State {
    ~State() {
        sws_freeContext(whole_sws);
        sws_freeContext(part_sws);
    }
    SwsContext* whole_sws = nullptr;
    SwsContext* part_sws = nullptr;
    cv::Mat whole_padded, part_padded, colour;
};

GreyConverter::GreyConverter() : state_(std::make_unique<State>()) {}
GreyConverter::~GreyConverter() = default;

bool GreyConverter::convert(const DecodedFrame& frame, cv::Rect part, cv::Rect keep, cv::Mat& grey) {
    if (frame.empty()) return false;
    const AVFrame* f = frame.data_->frame;
    const int rotation = frame.data_->rotation;
    const bool turned = rotation == 90 || rotation == 270;
    grey.create(turned ? f->width : f->height, turned ? f->height : f->width, CV_8UC1);
    part &= cv::Rect(0, 0, grey.cols, grey.rows);
    if (part.empty()) return true;
    const cv::Rect in = part & keep;
    if (!in.empty()) {
        State& s = *state_;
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

namespace {

VideoOpenResult checkFile(const std::string& path) {
    VideoOpenResult result;
    result.path = path;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int error = path.empty() ? ENOENT : errno;
        result.status = error == EACCES ? VideoOpenStatus::NoPermission : VideoOpenStatus::Missing;
        result.detail = std::strerror(error);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.status = VideoOpenStatus::Folder;
        return result;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        result.status = VideoOpenStatus::NoPermission;
        result.detail = std::strerror(errno);
    }
    return result;
}

}  // namespace

VideoOpenResult VideoSource::openVideo(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    num_frames_ = frames_present_ = width_ = height_ = 0;
    fps_ = 0.0;
    decoder_.reset();
    VideoOpenResult result = checkFile(path);
    if (!result.ok()) return result;

    applyLibraryLogging();
    auto d = std::make_unique<Decoder>();
    if (!d->openFile(path, result.detail)) {
        result.status = VideoOpenStatus::NotAVideo;
        return result;
    }
    d->buildIndex();
    AVStream* st = d->format->streams[d->stream];
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        int angle =
            -static_cast<int>(std::lround(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix))));
        angle = ((angle % 360) + 360) % 360;
        d->rotation = angle % 90 == 0 ? angle : 0;
    }
    const bool turned = d->rotation == 90 || d->rotation == 270;
    const int coded_w = st->codecpar->width, coded_h = st->codecpar->height;
    const AVRational rate = av_guess_frame_rate(d->format, st, nullptr);
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    int64_t announced = st->nb_frames;
    if (announced <= 0) {
        double seconds = static_cast<double>(d->format->duration) / AV_TIME_BASE;
        if (seconds <= 0 && st->duration > 0)
            seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
        announced = static_cast<int64_t>(std::floor(seconds * fps + 0.5));
    }
    const int present = static_cast<int>(d->display_to_decode.size());
    if (announced <= 0) announced = present;
    if (present == 0 || coded_w <= 0 || coded_h <= 0) {
        result.status = VideoOpenStatus::NoFrames;
        result.detail = present == 0 ? "no frame in the file" : "no frame size";
        return result;
    }
    decoder_ = std::move(d);
    frames_present_ = present;
    num_frames_ = static_cast<int>(std::min<int64_t>(announced, 1 << 30));
    width_ = turned ? coded_h : coded_w;
    height_ = turned ? coded_w : coded_h;
    fps_ = fps;
    // A file can announce frames and still hold none that decode: probe the first one.
    if (decoder_->seekTo(0, path_) && decoder_->decodeTo(0) == FetchStatus::Ok) {
        // Keep frame 0 for the first fetch, which usually asks for it.
        av_frame_unref(decoder_->held_frame);
        av_frame_move_ref(decoder_->held_frame, decoder_->frame);
        decoder_->held = true;
        decoder_->held_index = 0;
        decoder_->last_out = -1;
        return result;
    }
    decoder_.reset();
    num_frames_ = frames_present_ = width_ = height_ = 0;
    fps_ = 0.0;
    result.status = VideoOpenStatus::NoFrames;
    result.detail = "frame 0 does not decode";
    return result;
}

bool VideoSource::open(const std::string& path) { return openVideo(path).ok(); }

bool VideoSource::isOpened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoder_ != nullptr;
}

template <typename Take>
FetchResult VideoSource::fetchWith(int i, Take take) {
    std::lock_guard<std::mutex> lock(mutex_);
    FetchResult result;
    if (!decoder_ || i < 0 || i >= frames_present_) {
        result.status = FetchStatus::End;
        result.end = frames_present_;
        result.truncated = frames_present_ < num_frames_;
        return result;
    }
    Decoder& d = *decoder_;
    if (d.held) {
        if (d.held_index == i) {
            const bool taken = take(d.held_frame, d);
            av_frame_unref(d.held_frame);
            d.held = false;
            d.last_out = i;
            result.status = taken ? FetchStatus::Ok : FetchStatus::Unreadable;
            return result;
        }
        if (d.positioned && i > d.last_out && i < d.held_index) {
            result.status = FetchStatus::Unreadable;
            return result;
        }
        if (i > d.held_index) {
            d.last_out = d.held_index;
            av_frame_unref(d.held_frame);
            d.held = false;
        }
    }
    const std::size_t f = static_cast<std::size_t>(i);
    const bool forward =
        d.positioned && !d.held && i > d.last_out && (!d.by_timestamp || d.start_for[f] <= d.next_packet);
    if (!forward) {
        if (!d.seekTo(d.by_timestamp ? d.start_for[f] : 0, path_)) {
            d.positioned = false;
            result.status = FetchStatus::Unreadable;
            return result;
        }
        // Frames before i that come out on the way are not wanted; counting needs them all.
        if (d.by_timestamp) d.last_out = i - 1;
    }
    result.status = d.decodeTo(i);
    if (result.status == FetchStatus::Ok) {
        if (!take(d.frame, d)) result.status = FetchStatus::Unreadable;
        av_frame_unref(d.frame);
    }
    return result;
}

FetchResult VideoSource::fetchFrame(int i, cv::Mat& out) {
    out.release();
    return fetchWith(i, [&out](AVFrame* f, Decoder& d) {
        convertFrame(f, d.sws, d.rotation, out);
        return !out.empty();
    });
}

FetchResult VideoSource::fetchDecoded(int i, DecodedFrame& out) {
    if (!out.data_) out.data_ = std::make_unique<DecodedFrame::Data>();
    av_frame_unref(out.data_->frame);
    return fetchWith(i, [&out](AVFrame* f, Decoder& d) {
        av_frame_move_ref(out.data_->frame, f);
        out.data_->rotation = d.rotation;
        return true;
    });
}

bool VideoSource::fetch(int i, cv::Mat& out) { return fetchFrame(i, out).ok(); }

void toGrey(const cv::Mat& frame, cv::Mat& grey) { cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY); }

}  // namespace velkor
