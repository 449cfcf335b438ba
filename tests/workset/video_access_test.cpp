/*
 * Checks that VideoSource serves exactly the frame asked for, whatever was fetched before, and
 * reports the frames it cannot give. Videos are generated with a number drawn into each frame;
 * some are then given uneven timestamps, overwritten in the middle or cut short at byte positions
 * found by aviFrameChunks(). Frames read front to back with OpenCV are the reference for the
 * random-order test, and the drawn numbers serve for the damaged files. Further tests cover the
 * reasons a file is refused and whether library messages reach stderr.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/test_video.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

using testing::TempDir;

std::vector<cv::Mat> readSequentially(const std::string& path) {
    cv::VideoCapture cap(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    // The clone is needed because read() may write the next picture into the same buffer; without
    // it the stored frames could all show the last one.
    for (cv::Mat f; cap.read(f) && !f.empty();) frames.push_back(f.clone());
    return frames;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Timestamp of the n-th frame slot with irregular gaps of one to three frame durations.
int64_t irregularTime(int64_t n) {
    // Slots at or below zero stay evenly spaced, since decoding times may start before zero. They
    // still increase, so the order is kept.
    if (n <= 0) return n * 1000;
    int64_t t = 0;
    // The gap after slot k is one to three times 1000 ticks, which puts slots 1, 2, 3 and 4 at
    // 1000, 3000, 6000 and 7000.
    for (int64_t k = 0; k < n; ++k) t += 1000 * (1 + (k * 7 + k / 5) % 3);
    return t;
}

// Copies the video stream of in to out, giving its frames irregular timestamps (a variable frame
// rate) while keeping their order.
bool remuxWithIrregularTimes(const std::string& in, const std::string& out) {
    AVFormatContext* input = nullptr;
    // The only early return: a failed open leaves nothing to free. From here on failures clear ok,
    // the remaining steps are skipped and the cleanup at the end still runs.
    if (avformat_open_input(&input, in.c_str(), nullptr, nullptr) < 0) return false;
    AVFormatContext* output = nullptr;
    bool ok = avformat_find_stream_info(input, nullptr) >= 0 &&
              avformat_alloc_output_context2(&output, nullptr, nullptr, out.c_str()) >= 0;
    AVStream* target = ok ? avformat_new_stream(output, nullptr) : nullptr;
    const AVStream* source = ok ? input->streams[0] : nullptr;
    ok = target && avcodec_parameters_copy(target->codecpar, source->codecpar) >= 0;
    if (ok) {
        // Zero lets the muxer choose the tag that fits the output container instead of carrying
        // over the source's.
        target->codecpar->codec_tag = 0;
        // At 30000 ticks a second, the 1000 ticks of irregularTime() are one thirtieth of a
        // second.
        target->time_base = AVRational{1, 30000};
        ok = avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(output, nullptr) >= 0;
    }
    AVPacket* packet = av_packet_alloc();
    // Timestamps of the source count frame durations; each becomes its irregular slot.
    const int64_t unit = source ? av_rescale_q(1, av_inv_q(source->avg_frame_rate), source->time_base) : 1;
    while (ok && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == 0) {
            // Dividing by unit turns a timestamp into its slot number, and both times go through
            // the same rising function. A frame shown later than it is decoded thus keeps pts
            // above dts, as the muxer requires.
            packet->pts = irregularTime(packet->pts / unit);
            packet->dts = irregularTime(packet->dts / unit);
            packet->duration = 1000;
            packet->stream_index = target->index;
            packet->pos = -1;
            // This call takes over the packet's data and leaves the packet blank, so the unref
            // below has nothing left to release after a write and matters for packets of other
            // streams.
            ok = av_interleaved_write_frame(output, packet) >= 0;
        }
        av_packet_unref(packet);
    }
    // The trailer may be written only after a successful header, which ok guarantees here.
    ok = ok && av_write_trailer(output) >= 0;
    av_packet_free(&packet);
    if (output) avio_closep(&output->pb);
    avformat_free_context(output);
    avformat_close_input(&input);
    return ok;
}

// Offsets of the frame chunks ("00dc" + size + JPEG data) of an AVI written by OpenCV.
std::vector<std::size_t> aviFrameChunks(const std::string& bytes) {
    std::vector<std::size_t> chunks;
    std::size_t at = bytes.find("movi");
    while (at != std::string::npos) {
        at = bytes.find("00dc", at + 4);
        // The four letters also occur outside frame chunks, for instance in the index at the end
        // of an AVI. Only a match whose data, 8 bytes on, begins with the JPEG start marker FF D8
        // counts; otherwise the search goes on 4 bytes further.
        if (at == std::string::npos || bytes.compare(at + 8, 2, "\xFF\xD8") != 0) {
            if (at == std::string::npos) break;
            continue;
        }
        chunks.push_back(at);
    }
    return chunks;
}

struct AccessCase {
    const char* name;
    const char* file;
    const char* fourcc;
    int frames;
    bool irregular;
};

class ExactAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(ExactAccess, EveryFrameInRandomOrderEqualsTheSequentiallyReadOne) {
    const AccessCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file(c.file);
    ASSERT_TRUE(testing::writeNumberedVideo(path, c.frames, 320, 240, c.fourcc));
    if (c.irregular) {
        const std::string remuxed = dir.file(std::string("vfr_") + c.file);
        ASSERT_TRUE(remuxWithIrregularTimes(path, remuxed));
        path = remuxed;
    }
    const std::vector<cv::Mat> sequential = readSequentially(path);
    ASSERT_EQ(static_cast<int>(sequential.size()), c.frames);
    // Proves the reference itself first: if the sequential reading had lost or swapped a frame,
    // comparing against it would mean nothing.
    for (int i = 0; i < c.frames; ++i) ASSERT_EQ(testing::readFrameNumber(sequential[i]), i);

    VideoSource source;
    ASSERT_TRUE(source.openVideo(path).ok());
    EXPECT_EQ(source.frameCount(), c.frames);
    EXPECT_EQ(source.framesPresent(), c.frames);

    std::vector<int> order(static_cast<std::size_t>(c.frames));
    std::iota(order.begin(), order.end(), 0);
    // The visits are one pass in order, two shuffled passes with fixed seeds, then the last frame
    // twice and the first once. For 30 frames that makes 93 fetches, including a repeat of the
    // same frame and a jump across the whole file.
    std::vector<int> visits = order;
    for (int round = 0; round < 2; ++round) {
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(round + 3)));
        visits.insert(visits.end(), order.begin(), order.end());
    }
    visits.push_back(c.frames - 1);
    visits.push_back(c.frames - 1);
    visits.push_back(0);
    for (int i : visits) {
        cv::Mat frame;
        const FetchResult r = source.fetchFrame(i, frame);
        ASSERT_EQ(r.status, FetchStatus::Ok) << "frame " << i;
        ASSERT_EQ(frame.size(), sequential[static_cast<std::size_t>(i)].size());
        // A largest difference of 0 demands identical pixels, so a neighbouring frame that looks
        // alike does not pass.
        ASSERT_EQ(cv::norm(frame, sequential[static_cast<std::size_t>(i)], cv::NORM_INF), 0) << "frame " << i;
    }
    cv::Mat past;
    const FetchResult end = source.fetchFrame(c.frames, past);
    EXPECT_EQ(end.status, FetchStatus::End);
    EXPECT_EQ(end.end, c.frames);
    EXPECT_FALSE(end.truncated);
    EXPECT_TRUE(past.empty());
}

INSTANTIATE_TEST_SUITE_P(Videos, ExactAccess,
                         ::testing::Values(AccessCase{"mjpg", "v.avi", "MJPG", 30, false},
                                           AccessCase{"mp4v", "v.mp4", "mp4v", 30, false},
                                           AccessCase{"h264", "v.mp4", "avc1", 60, false},
                                           AccessCase{"mp4v_variable_rate", "v.mp4", "mp4v", 40, true},
                                           AccessCase{"h264_variable_rate", "v.mp4", "avc1", 40, true},
                                           AccessCase{"mjpg_one_frame", "one.avi", "MJPG", 1, false},
                                           AccessCase{"mp4v_one_frame", "one.mp4", "mp4v", 1, false}),
                         [](const ::testing::TestParamInfo<AccessCase>& p) {
                             // GoogleTest allows only letters, digits and underscores in this part
                             // of the test name, and it must be unique, so AccessCase::name has to
                             // keep to both.
                             return std::string(p.param.name);
                         });

TEST(DamagedVideo, ADamagedFrameIsUnreadableAndTheFramesAfterItReadOn) {
    TempDir dir;
    const std::string path = dir.file("damaged.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 30, 320, 240, "MJPG"));
    std::string bytes = readBytes(path);
    const std::vector<std::size_t> chunks = aviFrameChunks(bytes);
    ASSERT_EQ(chunks.size(), 30u);
    const std::size_t data = chunks[15] + 8;
    // Overwrites the JPEG data but neither chunk header, so the file can still be walked from
    // frame to frame. With chunks at 1000 and 1500, data is 1008 and size 484: bytes 1008 to 1491
    // are filled, and the last 8 before the next chunk stay.
    const std::size_t size = chunks[16] - data - 8;
    std::fill(bytes.begin() + static_cast<long>(data), bytes.begin() + static_cast<long>(data + size),
              '\x5a');
    writeBytes(path, bytes);

    VideoSource source;
    ASSERT_TRUE(source.openVideo(path).ok());
    // The damaged frame still counts as present, so the frames after it keep their numbers.
    EXPECT_EQ(source.framesPresent(), 30);
    // Sequentially, then backwards, then jumping onto and over the damaged frame.
    std::vector<int> order(30);
    std::iota(order.begin(), order.end(), 0);
    for (int i = 29; i >= 0; --i) order.push_back(i);
    // Fetches the damaged frame twice running, then its neighbours on either side, then comes back
    // to it from 14 and from 29, to show that a failure does not disturb the next fetch.
    for (int i : {15, 15, 16, 14, 15, 29, 15, 0}) order.push_back(i);
    for (int i : order) {
        cv::Mat frame;
        const FetchResult r = source.fetchFrame(i, frame);
        if (i == 15) {
            EXPECT_EQ(r.status, FetchStatus::Unreadable);
            EXPECT_TRUE(frame.empty());
        } else {
            ASSERT_EQ(r.status, FetchStatus::Ok) << "frame " << i;
            EXPECT_EQ(testing::readFrameNumber(frame), i);
        }
    }
}

TEST(TruncatedVideo, FetchesPastTheCutReportWhereTheFileEnds) {
    TempDir dir;
    const std::string full = dir.file("full.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(full, 30, 320, 240, "MJPG"));
    const std::string bytes = readBytes(full);
    const std::vector<std::size_t> chunks = aviFrameChunks(bytes);
    ASSERT_EQ(chunks.size(), 30u);
    const struct {
        const char* name;
        // The second cut falls about halfway into frame 20: with chunks at 1000 and 1500 it is at
        // 1000 + 8 + 250 = 1258. A frame that is only partly there does not count, so both rows
        // expect 20.
        std::size_t cut;
        int complete;  // frames wholly before the cut
    } cases[] = {
        {"cut between frames", chunks[20], 20},
        {"cut inside a frame", chunks[20] + 8 + (chunks[21] - chunks[20]) / 2, 20},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("cut.avi");
        writeBytes(path, bytes.substr(0, c.cut));
        VideoSource source;
        ASSERT_TRUE(source.openVideo(path).ok()) << c.name;
        // The count stays at the full 30, while framesPresent() tells how many are really in the
        // file. A caller needs both to know that something was lost.
        EXPECT_EQ(source.frameCount(), 30) << c.name;
        EXPECT_EQ(source.framesPresent(), c.complete) << c.name;
        EXPECT_TRUE(source.truncated()) << c.name;
        cv::Mat frame;
        for (int i = 0; i < c.complete; ++i) {
            ASSERT_TRUE(source.fetchFrame(i, frame).ok()) << c.name << ", frame " << i;
            EXPECT_EQ(testing::readFrameNumber(frame), i);
        }
        // The first frame lost, one in the middle and the last. Each must name 20 as the end, not
        // the frame that was asked for.
        for (int i : {c.complete, 25, 29}) {
            const FetchResult r = source.fetchFrame(i, frame);
            EXPECT_EQ(r.status, FetchStatus::End) << c.name << ", frame " << i;
            EXPECT_EQ(r.end, c.complete) << c.name;
            EXPECT_TRUE(r.truncated) << c.name;
        }
        // Having run past the end must not stop the source from going back to the last whole
        // frame.
        ASSERT_TRUE(source.fetchFrame(c.complete - 1, frame).ok()) << c.name;
        EXPECT_EQ(testing::readFrameNumber(frame), c.complete - 1);
    }
}

TEST(OpenVideo, NamesWhyTheFileCannotBeOpened) {
    TempDir dir;
    testing::writeTextFile(dir.file("notes.avi"), "this is not a video");
    testing::writeTextFile(dir.file("empty.mp4"), "");
    std::filesystem::create_directory(dir.file("folder.avi"));
    ASSERT_TRUE(testing::writeNumberedVideo(dir.file("locked.avi"), 3, 320, 240, "MJPG"));
    ::chmod(dir.file("locked.avi").c_str(), 0);
    // Root may read a file whatever its permission bits say, so for root the locked file opens and
    // the row expects that.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        VideoOpenStatus status;
    } cases[] = {
        {"missing.avi", VideoOpenStatus::Missing},
        {"folder.avi", VideoOpenStatus::Folder},
        {"notes.avi", VideoOpenStatus::NotAVideo},
        {"empty.mp4", VideoOpenStatus::NotAVideo},
        {"locked.avi", root ? VideoOpenStatus::Opened : VideoOpenStatus::NoPermission},
    };
    for (const auto& c : cases) {
        VideoSource source;
        const VideoOpenResult r = source.openVideo(dir.file(c.name));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(source.isOpened(), c.status == VideoOpenStatus::Opened) << c.name;
        if (!r.ok()) {
            EXPECT_NE(r.message().find(dir.file(c.name)), std::string::npos) << r.message();
            // A second attempt on the same source must fail as well and leave it empty, with no
            // frames to count or fetch.
            EXPECT_FALSE(source.openVideo(dir.file(c.name)).ok()) << c.name;
            EXPECT_EQ(source.frameCount(), 0) << c.name;
            cv::Mat m;
            EXPECT_EQ(source.fetchFrame(0, m).status, FetchStatus::End) << c.name;
        }
    }
}

TEST(LibraryLog, StaysOffStderrUnlessVerbose) {
    TempDir dir;
    const std::string full = dir.file("full.mp4");
    ASSERT_TRUE(testing::writeNumberedVideo(full, 10, 320, 240, "mp4v"));
    const std::string bytes = readBytes(full);
    // OpenCV's MP4 keeps its index at the end: without it the demuxer finds no "moov" atom.
    const std::string cut = dir.file("cut.mp4");
    writeBytes(cut, bytes.substr(0, bytes.size() / 2));

    for (bool verbose : {false, true}) {
        // Set through a free function rather than on a source, so it is in force before the source
        // exists. The file is refused with the same status in both rounds; only the text on stderr
        // may differ.
        setVideoLibraryLogging(verbose);
        ::testing::internal::CaptureStderr();
        VideoSource source;
        const VideoOpenResult r = source.openVideo(cut);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.status, VideoOpenStatus::NotAVideo);
        EXPECT_EQ(said.find("moov atom not found") != std::string::npos, verbose) << said;
    }
    // Switches the messages off again, so that the verbose round does not carry over into tests
    // run later in the same process.
    setVideoLibraryLogging(false);
}

}  // namespace
}  // namespace velkor
