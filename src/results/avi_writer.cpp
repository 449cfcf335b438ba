/*
 * Turns BGR frames into an MJPG AVI held in a temporary file, which takes the target's name only
 * when the video is finished. A call to open sets up the encoder, container, colour converter and
 * output file, after which each write converts one frame, encodes it and passes the packets to the
 * container. The container's bytes come back through two callbacks into the AtomicFile, so disk
 * errors surface with their errno. The first failure of a write is kept and returned by later
 * calls, and finish then drops the video.
 */
#include "results/avi_writer.h"

#include <cerrno>
#include <cmath>

#include <stdio.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace velkor {

namespace {
constexpr int kIoBufferSize = 1 << 16;
// JPEG quantiser scale of every frame: 2 keeps thin marks and outlines crisp.
constexpr int kQuality = 2;

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}
}  // namespace

// Holds everything one video needs; the writer has an instance only between open and finish or
// abandon. The library contexts are released before the file is discarded, because the I/O context
// keeps a pointer to this object for its callbacks.
struct MjpegAviWriter::Muxer {
    ~Muxer() {
        release();
        file.discard();
    }

    // Can run twice, as finish calls it and the destructor calls it again: every pointer freed
    // here is left null. The stream belongs to the format context and goes with it.
    void release() {
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            // The I/O context was supplied by open, so avformat_free_context does not free it. Its
            // buffer is reached through pb because the library may have replaced the one first
            // allocated.
            if (format->pb) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // Called by the library when its I/O buffer is to be written out. Errors must go back as
    // negative AVERROR codes; EIO stands in when the file recorded no errno.
    static int writePacket(void* opaque, uint8_t* data, int size) {
        auto* self = static_cast<Muxer*>(opaque);
        if (!self->file.write(data, static_cast<std::size_t>(size))) {
            const int error = self->file.state().error;
            return AVERROR(error != 0 ? error : EIO);
        }
        return size;
    }

    static int64_t seekPacket(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<Muxer*>(opaque);
        // AVSEEK_SIZE asks for the file size without moving the position. AVSEEK_FORCE is only a
        // hint and is masked off, since the file expects a plain lseek whence.
        if (whence & AVSEEK_SIZE) return self->file.size();
        const long long at = self->file.seek(offset, whence & ~AVSEEK_FORCE);
        if (at < 0) {
            const int error = self->file.state().error;
            return AVERROR(error != 0 ? error : EIO);
        }
        return at;
    }

    // The first failure: the file's own (with errno) when there is one, else the library's.
    WriteResult failed(int code) {
        WriteResult result = file.state();
        if (result.ok()) {
            result.status = WriteStatus::EncodeFailed;
            result.detail = libraryError(code);
        }
        // Kept so that later writes return this same failure and finish does not complete the
        // file.
        broken = result;
        return result;
    }

    // Sends frame (nullptr at the end) to the encoder and writes every packet it gives back.
    int encode(const AVFrame* frame) {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return r;
        while (true) {
            r = avcodec_receive_packet(codec, packet);
            // Neither code is a failure: EAGAIN means the encoder wants another frame first, and
            // EOF that it is fully drained after the null frame.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
            if (r < 0) return r;
            // Packets carry times in the encoder's time base, while the container may have chosen
            // another one for the stream when the header was written.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) return r;
        }
    }

    AtomicFile file;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    cv::Size size;
    // Index of the next frame, which is also its timestamp, as one tick of the encoder's time base
    // lasts one frame.
    int64_t next_pts = 0;
    WriteResult broken;
};

MjpegAviWriter::MjpegAviWriter() = default;
MjpegAviWriter::~MjpegAviWriter() = default;

WriteResult MjpegAviWriter::open(const std::string& path, double fps, cv::Size size) {
    muxer_ = std::make_unique<Muxer>();
    Muxer& m = *muxer_;
    m.size = size;
    WriteResult created = m.file.create(path, ".avi");
    if (!created.ok()) {
        muxer_.reset();
        return created;
    }
    // Builds the result before resetting muxer_, which destroys m and removes the temporary file.
    // Callers must return at once, since m dangles afterwards.
    auto bad = [&](int code, const std::string& what) {
        WriteResult r = m.failed(code);
        if (r.status == WriteStatus::EncodeFailed)
            r.detail = what + (r.detail.empty() ? "" : ": " + r.detail);
        muxer_.reset();
        return r;
    };
    // Writing !(fps > 0) also rejects NaN, for which every ordered comparison is false.
    if (size.width <= 0 || size.height <= 0 || !(fps > 0) || !std::isfinite(fps))
        return bad(AVERROR(EINVAL), "no frame size or rate");

    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!encoder) return bad(AVERROR_ENCODER_NOT_FOUND, "no MJPG encoder");
    int r = avformat_alloc_output_context2(&m.format, nullptr, "avi", nullptr);
    if (r < 0) return bad(r, "no AVI muxer");
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    m.format->pb =
        avio_alloc_context(buffer, kIoBufferSize, 1, &m, nullptr, &Muxer::writePacket, &Muxer::seekPacket);
    // Until the I/O context exists, nothing else owns the buffer, so it has to be freed here.
    if (!m.format->pb) {
        av_free(buffer);
        return bad(AVERROR(ENOMEM), "out of memory");
    }
    m.stream = avformat_new_stream(m.format, nullptr);
    m.codec = avcodec_alloc_context3(encoder);
    m.picture = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (!m.stream || !m.codec || !m.picture || !m.packet) return bad(AVERROR(ENOMEM), "out of memory");

    // Approximates the rate by a fraction with bounded terms; 25 fps gives 25/1 and so a time base
    // of 1/25 second.
    const AVRational rate = av_d2q(fps, 1 << 20);
    m.codec->width = size.width;
    m.codec->height = size.height;
    m.codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    m.codec->time_base = av_inv_q(rate);
    m.codec->framerate = rate;
    // Selects a fixed quantiser instead of a target bit rate; global_quality is given in lambda
    // units, hence the factor.
    m.codec->flags |= AV_CODEC_FLAG_QSCALE;
    m.codec->global_quality = FF_QP2LAMBDA * kQuality;
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(m.codec, encoder, nullptr);
    if (r < 0) return bad(r, "cannot open the MJPG encoder");
    r = avcodec_parameters_from_context(m.stream->codecpar, m.codec);
    if (r < 0) return bad(r, "cannot set up the AVI stream");
    m.stream->time_base = m.codec->time_base;
    m.stream->avg_frame_rate = rate;

    m.picture->format = m.codec->pix_fmt;
    m.picture->width = size.width;
    m.picture->height = size.height;
    r = av_frame_get_buffer(m.picture, 0);
    if (r < 0) return bad(r, "out of memory");
    m.sws = sws_getContext(size.width, size.height, AV_PIX_FMT_BGR24, size.width, size.height,
                           m.codec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m.sws) return bad(AVERROR(EINVAL), "no colour conversion");

    r = avformat_write_header(m.format, nullptr);
    if (r < 0) return bad(r, "cannot write the AVI header");
    return m.file.state();
}

namespace {
WriteResult notOpen() {
    WriteResult r;
    r.status = WriteStatus::EncodeFailed;
    r.detail = "the video is not open";
    return r;
}
}  // namespace

WriteResult MjpegAviWriter::write(const cv::Mat& frame) {
    if (!muxer_) return notOpen();
    Muxer& m = *muxer_;
    if (!m.broken.ok()) return m.broken;
    if (frame.size() != m.size || frame.type() != CV_8UC3) {
        WriteResult r = m.file.state();
        r.status = WriteStatus::EncodeFailed;
        r.detail = "frame of another size or type";
        // A mismatched frame ends the whole video: later writes return this result and finish
        // discards the file.
        m.broken = r;
        return r;
    }
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // picture a buffer of its own before it is overwritten.
    int r = av_frame_make_writable(m.picture);
    if (r < 0) return m.failed(r);
    const uint8_t* planes[4] = {frame.data, nullptr, nullptr, nullptr};
    // The row stride comes from the Mat, so a view into a larger image, whose rows are not
    // contiguous, converts correctly.
    const int lines[4] = {static_cast<int>(frame.step), 0, 0, 0};
    sws_scale(m.sws, planes, lines, 0, m.size.height, m.picture->data, m.picture->linesize);
    m.picture->pts = m.next_pts++;
    r = m.encode(m.picture);
    if (r < 0) return m.failed(r);
    return m.file.state();
}

WriteResult MjpegAviWriter::finish() {
    if (!muxer_) return notOpen();
    Muxer& m = *muxer_;
    if (!m.broken.ok()) {
        WriteResult r = m.broken;
        muxer_.reset();
        return r;
    }
    // The null frame drains packets the encoder still holds, which must reach the container before
    // the trailer is written.
    int r = m.encode(nullptr);
    if (r >= 0) r = av_write_trailer(m.format);
    if (r >= 0) {
        // The last bytes may still sit in the I/O buffer, so a full disk could show up only now;
        // the error field is checked after the flush for that reason.
        avio_flush(m.format->pb);
        if (m.format->pb->error < 0) r = m.format->pb->error;
    }
    if (r < 0) {
        WriteResult failure = m.failed(r);
        muxer_.reset();
        return failure;
    }
    m.release();
    WriteResult done = m.file.commit();
    muxer_.reset();
    return done;
}

void MjpegAviWriter::abandon() { muxer_.reset(); }

}  // namespace velkor
