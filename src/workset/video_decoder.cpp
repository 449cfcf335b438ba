/*
 * Decodes single video frames by display number with the FFmpeg libraries. openFile sets up the
 * demuxer and decoder, and buildIndex reads through all packets once to relate display order to
 * decode order and to choose a starting packet for each frame. That leaves the demuxer at the end
 * of the file, so seekTo has to place it on a packet before decodeTo can feed the decoder until
 * the wanted frame comes out. packet, pending and next_packet track the reading side, while
 * last_out, held and flushed track what the decoder has given.
 */
#include "workset/video_decoder.h"

#include <algorithm>

#include <opencv2/core/utility.hpp>

extern "C" {
#include <libswscale/swscale.h>
}

namespace velkor {

std::string libraryError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The FFmpeg free functions accept null, so this also cleans up after an openFile that stopped
// halfway, and a second call does nothing. sws is cleared by hand because its function gets only a
// copy of the pointer.
void VideoDecoder::close() {
    sws_freeContext(sws);
    sws = nullptr;
    av_frame_free(&frame);
    av_frame_free(&held_frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}

// A failure returns without freeing what was already set up; it stays in the members for close to
// release.
bool VideoDecoder::openFile(const std::string& path, std::string& detail) {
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
        detail = stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video stream" : "no video stream";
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

// packets stays in decode order, and display_to_decode gives the packet number of each displayed
// frame. Packets with pts 0, 3, 1, 2 give the list 0, 2, 3, 1, so frame 1 comes from packet 2.
void VideoDecoder::buildIndex() {
    int r = 0;
    while ((r = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == stream) {
            PacketInfo info;
            info.dts = packet->dts;
            info.pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            info.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            info.shown = (packet->flags & AV_PKT_FLAG_DISCARD) == 0;
            // Every intact packet sets the count back to zero, so it ends as the length of the
            // damaged run at the very end. A damaged packet in the middle keeps its place in the
            // index.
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
    // Timestamps are used only if every shown packet has its own distinct pts and dts rises
    // strictly over all packets. seekTo recognises a packet by its dts and frameIndexOf a frame by
    // its pts, so a gap or a duplicate would make either ambiguous.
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
        // After the sort equal timestamps are neighbours, so one pass finds them.
        for (std::size_t k = 1; k < shown.size(); ++k)
            if (packets[static_cast<std::size_t>(shown[k])].pts ==
                packets[static_cast<std::size_t>(shown[k - 1])].pts)
                by_timestamp = false;
    }
    // Without usable timestamps the display order is taken to be the packet order, and discarded
    // packets are numbered too.
    if (!by_timestamp) {
        shown.clear();
        for (int d = 0; d < static_cast<int>(packets.size()); ++d) shown.push_back(d);
    }
    display_to_decode = shown;
    // A packet that is not shown keeps -1, which is below every frame number, so a key packet of
    // that kind can still be a starting point.
    std::vector<int> decode_to_display(packets.size(), -1);
    for (std::size_t f = 0; f < shown.size(); ++f)
        decode_to_display[static_cast<std::size_t>(shown[f])] = static_cast<int>(f);
    // shown is sorted by pts here, so this list is too, as the binary search in frameIndexOf
    // requires.
    pts_to_frame.clear();
    if (by_timestamp) {
        for (std::size_t f = 0; f < shown.size(); ++f)
            pts_to_frame.emplace_back(packets[static_cast<std::size_t>(shown[f])].pts, static_cast<int>(f));
    }
    // Decoding for frame f starts at the last key packet before it whose own frame is not
    // displayed after f (a key frame shown later would not bring f out of the decoder).
    start_for.assign(shown.size(), 0);
    for (std::size_t f = 0; f < shown.size(); ++f) {
        // Say key packet 4 is shown as frame 6 and packet 5 as frame 4. The search for frame 4
        // begins at packet 5, passes over packet 4 because 6 is after 4, and goes on back to an
        // earlier key packet or to packet 0.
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

// Leaves packet k waiting in packet, with pending set, as the next one decodeTo sends. The decoder
// and the record of its output are cleared first, or frames from the old position would still come
// out.
bool VideoDecoder::seekTo(int k, const std::string& path) {
    avcodec_flush_buffers(codec);
    held = false;
    av_frame_unref(held_frame);
    flushed = false;
    last_out = -1;
    pending = false;
    next_packet = 0;
    const bool by_seek =
        by_timestamp && k > 0 &&
        av_seek_frame(format, stream, packets[static_cast<std::size_t>(k)].dts, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!by_seek && !rewind(path)) return false;
    const int64_t target_dts = by_seek ? packets[static_cast<std::size_t>(k)].dts : AV_NOPTS_VALUE;
    // Skip forward to k: after a timestamp seek by dts, from the start by counting.
    while (true) {
        int r = readVideoPacket();
        if (r < 0) return false;
        if (by_seek) {
            if (packet->dts == target_dts) break;
            // The seek landed beyond the target, so reading restarts at the first packet and
            // counts up to k.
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
    // The search by dts does not count packets, so the number is set here for both ways.
    next_packet = k;
    pending = true;
    positioned = true;
    return true;
}

// Expects rewind to have just succeeded, since it counts from packet 0.
bool VideoDecoder::skipFromStart(int k) {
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

// Tries a seek to the first dts and believes it only if the packet read next really is the first
// one. That check uses up the packet, so pending_first makes readVideoPacket hand it out again.
// Otherwise the file is closed and opened anew, while the decoder stays as it is.
bool VideoDecoder::rewind(const std::string& path) {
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

int VideoDecoder::readVideoPacket() {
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

int VideoDecoder::frameIndexOf(const AVFrame* f) const {
    if (!by_timestamp) return last_out + 1;
    const int64_t t = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    // Frame numbers start at 0, so the pair (t, -1) sorts just before any entry with pts t. If
    // none matches, the frame is taken to follow last_out: after frame 7 it counts as 8.
    const auto it = std::lower_bound(pts_to_frame.begin(), pts_to_frame.end(), std::make_pair(t, -1));
    if (it == pts_to_frame.end() || it->first != t) return last_out + 1;
    return it->second;
}

// Asks the decoder for a frame first and sends a packet only when it wants more input, since one
// packet need not give one frame at once. On Ok the picture is in frame.
FetchStatus VideoDecoder::decodeTo(int i) {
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
            // Frames before i have to be decoded because later ones may be built from them, but
            // their pictures are dropped.
            if (index < i) {
                last_out = index;
                av_frame_unref(frame);
                continue;
            }
            // The decoder has gone past i, so i will not come out. The later frame is kept with
            // its number instead of being lost.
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
                // The limit ends the loop if the decoder keeps reporting errors without ever
                // asking for input.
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
            // A null packet tells the decoder that the input has ended. It then gives out the
            // frames it still holds, followed by AVERROR_EOF.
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

}  // namespace velkor
