/*
 * Opens a video, works out the size, rate and frame count to report, and serves frames by display
 * index. openVideo checks the path, builds a decoder with its packet index and reports success
 * once frame 0 has decoded; that frame stays held for the first fetch. fetchFrame and fetchDecoded
 * both go through fetchWith, which chooses between the held frame, decoding on and seeking, then
 * hands the frame to take. Fetches share the decoder's position, so mutex_ stays locked from that
 * choice until take has finished.
 */
#include "workset/video_source.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/display.h>
}

#include "workset/input_file.h"
#include "workset/video_decoder.h"
#include "workset/video_grey.h"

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

}  // namespace

void setVideoLibraryLogging(bool verbose) {
    library_verbose = verbose;
    // A value already in the environment is left alone, and quiet_env_set records that this
    // function set it, so going verbose removes no setting but its own.
    if (!verbose && std::getenv(kOpenCvLogLevelVariable) == nullptr) {
        ::setenv(kOpenCvLogLevelVariable, "-8", 1);
        quiet_env_set = true;
    } else if (verbose && quiet_env_set) {
        ::unsetenv(kOpenCvLogLevelVariable);
        quiet_env_set = false;
    }
    applyLibraryLogging();
}

// Defined here, where VideoDecoder is complete: unique_ptr needs the full type to delete it, and
// the header has a forward declaration.
VideoSource::VideoSource() = default;
VideoSource::~VideoSource() = default;

namespace {

VideoOpenResult checkFile(const std::string& path) {
    VideoOpenResult result;
    result.path = path;
    const InputFileCheck check = checkInputFile(path);
    switch (check.status) {
    case InputFileStatus::Ok: break;
    case InputFileStatus::Unreadable:
        result.status = check.error == EACCES ? VideoOpenStatus::NoPermission : VideoOpenStatus::Missing;
        result.detail = std::strerror(check.error);
        break;
    case InputFileStatus::Folder: result.status = VideoOpenStatus::Folder; break;
    // A device such as /dev/zero is never opened: the demuxer would read it without end.
    case InputFileStatus::Device:
    case InputFileStatus::NotRegular:
    case InputFileStatus::TooLarge:
        result.status = VideoOpenStatus::NotAVideo;
        result.detail = check.message("");
        break;
    }
    return result;
}

}  // namespace

VideoOpenResult VideoSource::openVideo(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    // Cleared before the first check, so a failed open leaves no size, count or decoder of the
    // previous video behind.
    num_frames_ = frames_present_ = width_ = height_ = 0;
    fps_ = 0.0;
    decoder_.reset();
    VideoOpenResult result = checkFile(path);
    if (!result.ok()) return result;

    applyLibraryLogging();
    auto d = std::make_unique<VideoDecoder>();
    if (!d->openFile(path, result.detail)) {
        result.status = VideoOpenStatus::NotAVideo;
        return result;
    }
    d->buildIndex();
    AVStream* st = d->format->streams[d->stream];
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        // The display matrix gives a counterclockwise angle while rotation is clockwise, hence the
        // minus sign: 90 becomes -90, then 270, which convertFrame turns counterclockwise.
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
    // nb_frames is 0 when unknown, so the count is estimated from the duration: 2,500,000 units of
    // AV_TIME_BASE are 2.5 s, at 30 fps 75 frames. An unknown container duration is a large
    // negative number, so the stream's own is tried next.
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
    // d is empty from here on; the probe below works on decoder_.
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
        // av_frame_move_ref overwrites its target without freeing it, which is why held_frame is
        // unreferenced first.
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

bool VideoSource::isOpened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoder_ != nullptr;
}

// take runs with mutex_ locked, so it must not call a method of this object that locks it. It may
// move the frame's contents out, since the unref that follows does nothing on an emptied frame.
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
    VideoDecoder& d = *decoder_;
    if (d.held) {
        if (d.held_index == i) {
            const bool taken = take(d.held_frame, d);
            av_frame_unref(d.held_frame);
            d.held = false;
            // The frame is gone even if take failed, so a repeated request for i has to seek back.
            d.last_out = i;
            result.status = taken ? FetchStatus::Ok : FetchStatus::Unreadable;
            return result;
        }
        // A later frame came out where i was due: with last_out 3 and held_index 6, frames 4 and 5
        // did not decode, and trying again is pointless.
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
    // Decoding on works while i is still ahead and no later frame is held. If i's key packet is
    // yet to be sent (start_for 120, next_packet 40), a seek spares decoding the packets between.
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

// Counts the packets from the key packet to i's own, both included: decode index 37 with its key
// at 30 costs 8. Where the decoder stands now is not considered.
int VideoSource::fetchCost(int i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const VideoDecoder* d = decoder_.get();
    if (!d || i < 0 || i >= static_cast<int>(d->display_to_decode.size())) return 1;
    // Without usable timestamps every seek starts from the first packet.
    if (!d->by_timestamp) return i + 1;
    const auto f = static_cast<std::size_t>(i);
    return std::max(1, d->display_to_decode[f] - d->start_for[f] + 1);
}

FetchResult VideoSource::fetchFrame(int i, cv::Mat& out) {
    out.release();
    return fetchWith(i, [&out](AVFrame* f, VideoDecoder& d) {
        convertFrame(f, d.sws, d.rotation, out);
        return !out.empty();
    });
}

FetchResult VideoSource::fetchDecoded(int i, DecodedFrame& out) {
    VideoFrame* video = &out.contentAs<VideoFrame>();
    // Frees the old frame before the move overwrites it, and leaves the content empty if the fetch
    // fails.
    av_frame_unref(video->frame);
    return fetchWith(i, [video](AVFrame* f, VideoDecoder& d) {
        av_frame_move_ref(video->frame, f);
        video->rotation = d.rotation;
        return true;
    });
}

std::shared_ptr<FrameSource> VideoSource::openCopy(VideoOpenResult* outcome) const {
    // The copy has its own decoder and mutex, so reading one does not move or block the other.
    auto copy = std::make_shared<VideoSource>();
    const VideoOpenResult opened = copy->openVideo(name());
    if (outcome) *outcome = opened;
    return opened.ok() ? copy : nullptr;
}
}  // namespace velkor
