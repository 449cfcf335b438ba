#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"
#include "workset/frame_source.h"

namespace velkor {

// How a tracking run ended.
enum class TrackingStatus {
    EndOfVideo,
    Cancelled,
    NoBackground,
    NoVideo,
    BackgroundSizeMismatch,
};

// True for the statuses of a run that could not start.
bool trackingRefused(TrackingStatus status);

// Everything one run reads, copied when it starts: the window may go on changing its session
// while the run works, and the run never touches the session.
struct TrackingJob {
    std::shared_ptr<FrameSource> source;  // null: no video; the run reads through a copy of its own
    cv::Size frame_size;
    int num_frames = 0;
    cv::Mat background;  // 8-bit grey, frame size; empty: no background
    cv::Rect boxarea;
    cv::Rect aquabox;
    int size_fish = 300;
    int bin_threshold = 1;
    bool use_binval = false;  // window search thresholds at bin_threshold instead of Otsu's value
    // Search only inside aquabox: it then masks the frame and the background, sizes the search
    // window and places a lost first frame, which boxarea does otherwise.
    bool search_inside_aquarium = false;
    // The run reads through source itself rather than a capture of its own, which only a caller
    // that reads nothing of the video meanwhile may ask for.
    bool read_source_directly = false;
    int start = 0;
    // Head and tail of the frame before start, which a lost first frame takes over.
    cv::Point previous_head, previous_tail;
};

// The job for a run from video.iframe_now, continuing from earlier results.
TrackingJob makeTrackingJob(const VideoState& video, const BackgroundState& background,
                            const AquariumState& aquarium, const CalibrationState& calibration,
                            const TrackResults& earlier, bool use_binval);

// One frame's outcome. A lost frame carries the positions it was given.
struct TrackedFrame {
    int frame = 0;
    cv::Point head, tail;
    bool lost = false;
    bool unreadable = false;  // the frame did not decode; also lost
};

// What a run met on its way, beside its status.
struct TrackingOutcome {
    TrackingStatus status = TrackingStatus::EndOfVideo;
    int unreadable = 0;      // frames that did not decode, tracked as lost
    int end_frame = 0;       // with EndOfVideo: the first frame index the file does not hold
    bool truncated = false;  // with EndOfVideo: the file stops before its announced frame count
};

struct TrackingObserver {
    std::function<void(const TrackedFrame&)> tracked;  // each frame, in frame order
    std::function<void(int percent)> progress;         // after each frame; 0 when cancelled
};

// The percentage reported after frame f has been read, kept within 0 ... 100 (a one-frame
// video reports 100).
int trackingProgress(int f, int num_frames);

// The rectangle a run searches: aquabox when the job searches inside the aquarium, else boxarea.
cv::Rect searchArea(const TrackingJob& job);

// Tracks the fish from job.start to the real end of the video. A lost frame gets the previous
// frame's positions, or the centre of the search area at frame 0; a frame that does not decode is
// tracked as lost and counted in outcome. cancel is read before every frame. Nothing is reported
// when the run cannot start (no background, no video, a background of another size than the frames).
TrackingStatus tracking(const TrackingJob& job, const std::atomic<bool>& cancel,
                        const TrackingObserver& observer, TrackingOutcome* outcome = nullptr);

// Takes tracked frames into the results: each is marked done, its positions stored, and it is
// flagged when lost or unflagged when found.
void mergeTrackedFrames(TrackResults& results, const std::vector<TrackedFrame>& frames);
void mergeTrackedFrame(TrackResults& results, const TrackedFrame& frame);

// Runs job on the calling thread, merging each frame into results as it is tracked: the
// headless tracker's way, where nothing else reads the results or the video meanwhile, so the run
// reads through job.source itself.
TrackingStatus trackInto(TrackResults& results, const TrackingJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(int percent)>& progress,
                         TrackingOutcome* outcome = nullptr);

// "3 frames could not be read; the file is cut off after 120 of its 150 frames" and the like, in English;
// empty when the run met neither.
std::string trackingDamageText(const TrackingOutcome& outcome, int num_frames);

}  // namespace velkor
