#pragma once
// The demuxer and decoder behind VideoSource: the index of the container's packets in display
// order, seeking to the key packet a frame needs, and decoding on to it. Used by video_source.cpp
// only; not thread-safe (VideoSource serialises every call).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "workset/frame_source.h"

struct SwsContext;

namespace velkor {

struct PacketInfo {
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    bool key = false;
    bool shown = true;  // false for packets the container marks as decoded but not displayed
};

// The library's own words for an error code.
std::string libraryError(int code);

struct VideoDecoder {
    VideoDecoder() = default;
    ~VideoDecoder() { close(); }
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    void close();

    // Opens the container and the decoder; detail gets the library's reason on failure.
    bool openFile(const std::string& path, std::string& detail);

    // Reads every packet of the video stream once, without decoding, and orders them for display.
    void buildIndex();

    // Positions the demuxer so that the next packet read is the one of decode index k.
    bool seekTo(int k, const std::string& path);

    bool skipFromStart(int k);

    // Back to the first packet: a seek to its time, or reopening the file when that fails.
    bool rewind(const std::string& path);

    // The next packet of the video stream into packet; < 0 at the end or on a read error.
    int readVideoPacket();

    int frameIndexOf(const AVFrame* f) const;

    // Decodes on until frame i comes out (Ok) or a later one does, or the decoder runs dry
    // (Unreadable: frame i did not decode).
    FetchStatus decodeTo(int i);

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

}  // namespace velkor
