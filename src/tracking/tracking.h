#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <opencv2/core.hpp>

#include "tracking/search_tuning.h"
#include "tracking/tail_trace.h"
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

// One arena as a run searches it, copied when the run starts.
struct ArenaJob {
    int arena = 0;  // its index among the session's arenas
    cv::Rect aquabox;
    ArenaShape shape = ArenaShape::Rectangle;
    int size_fish = 300;
    int bin_threshold = 1;
    bool skip = false;  // marked empty: not searched, lost in every frame
    // Head and tail of the frame before the run's start, which a lost first frame takes over.
    cv::Point previous_head, previous_tail;
};

// Makes the midline points of a fish found in a frame, head first, from the frame's grey and the
// background (the part of them the search read, in that part's coordinates, the fish dark on
// both) and the head and tail the run stores. Called on the run's threads, one arena at a time
// each, so it must touch nothing shared.
using MidlineMaker = std::function<std::vector<cv::Point2d>(const cv::Mat& grey, const cv::Mat& background,
                                                            cv::Point head, cv::Point tail, int size_fish)>;

// Everything one run reads, copied when it starts: the window may go on changing its session
// while the run works, and the run never touches the session.
struct TrackingJob {
    std::shared_ptr<FrameSource> source;  // null: no video; the run reads through a copy of its own
    cv::Size frame_size;
    int num_frames = 0;
    cv::Mat background;  // 8-bit grey, frame size; empty: no background
    cv::Rect boxarea;
    std::vector<ArenaJob> arenas;  // searched in this order in every frame
    FishContrast fish = FishContrast::Dark;
    bool use_binval = false;  // window search thresholds at bin_threshold instead of Otsu's value
    // Search only inside each arena's aquabox: it then masks the frame and the background, sizes
    // the search window and places a lost first frame, which boxarea does otherwise.
    bool search_inside_aquarium = false;
    // The run reads through source itself rather than a copy of its own, which only a caller
    // that reads nothing of the frames meanwhile may ask for.
    bool read_source_directly = false;
    int start = 0;
    SearchTuning tuning;  // the same for every arena
    // The tail stored: the body's end as always, or the tip traced from the head. Either way the
    // search window follows the body's end, so the heads do not depend on the rule.
    TailRule tail_rule = TailRule::BodyEnd;
    TailTraceTuning tail_trace;
    // When set, each found frame's midline is made while the frame is in hand (see TrackedFrame).
    MidlineMaker midline;
    // On a plate of 4 arenas or more, a larva the background holds is painted out of the run's copy
    // of it (see restoreHeldFish); off for a caller that did so already.
    bool restore_held_fish = true;
};

// The job for a run of every arena from video.iframe_now, continuing from their earlier results.
TrackingJob makeTrackingJob(const VideoState& video, const BackgroundState& background,
                            const std::vector<Arena>& arenas, bool use_binval);

// One frame's outcome. A lost frame carries the positions it was given.
struct TrackedFrame {
    int arena = 0;  // as ArenaJob::arena
    int frame = 0;
    cv::Point head, tail;
    bool lost = false;
    bool unreadable = false;  // the frame did not decode; also lost
    // What the job's midline maker made of a found frame, in frame coordinates; empty for a lost
    // frame or without a maker.
    std::vector<cv::Point2d> midline;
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

// The rectangle a run searches for the fish of arena: its aquabox when the job searches inside the
// aquarium or has several arenas (no search may take a neighbour's fish), else boxarea.
cv::Rect searchArea(const TrackingJob& job, const ArenaJob& arena);

// Tracks the fish of every arena from job.start to the real end of the video: each frame is read
// once and searched once per arena, and reported arena by arena. A lost frame gets the previous
// frame's positions, or the centre of the search area at frame 0; a frame that does not decode is
// tracked as lost and counted in outcome. cancel is read before every frame. Nothing is reported
// when the run cannot start (no background, no video, a background of another size than the frames).
TrackingStatus tracking(const TrackingJob& job, const std::atomic<bool>& cancel,
                        const TrackingObserver& observer, TrackingOutcome* outcome = nullptr);

// Takes the tracked frames of a run into the results of their arenas: each is marked done, its
// positions stored, and it is flagged when lost or unflagged when found (one entry of it, when it
// was flagged more than once). It counts the flagged frames when it is made, so a found frame is
// looked for in the flagged list only when it is there, and a long run with many lost frames
// merges in linear time. Make it when the run starts.
class TrackMerger {
public:
    explicit TrackMerger(const std::vector<Arena>& arenas);
    void merge(std::vector<Arena>& arenas, const TrackedFrame& frame);
    void merge(std::vector<Arena>& arenas, const std::vector<TrackedFrame>& frames);

private:
    std::vector<std::unordered_map<int, int>> flagged_;  // per arena: frame -> entries in the list
};

// The same for frames of one arena, merged at once.
void mergeTrackedFrames(TrackResults& results, const std::vector<TrackedFrame>& frames);

// Midline points per frame (frame -> points, head first), of one arena.
using MidlinesByFrame = std::map<int, std::vector<cv::Point2d>>;

// Runs job on the calling thread, merging each frame into the arenas as it is tracked: the
// headless tracker's way, where nothing else reads the results or the video meanwhile, so the run
// reads through job.source itself. midlines, when given, receives per arena (in the order of
// arenas) the midlines the job's maker made for the found frames.
TrackingStatus trackInto(std::vector<Arena>& arenas, const TrackingJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(int percent)>& progress, TrackingOutcome* outcome = nullptr,
                         std::vector<MidlinesByFrame>* midlines = nullptr);

// With several arenas, an arena whose fish was lost in at least this share of a run's frames holds
// no fish (an empty well) rather than a fish that is hard to see.
constexpr double kEmptyArenaShare = 0.95;

// With several arenas: the indices of the arenas whose fish was lost in at least kEmptyArenaShare
// of frames first ... last, each of them then flagged in every frame of the range (once). A single
// arena is never called empty: its lost frames are flagged as they were found.
std::vector<int> flagEmptyArenas(std::vector<Arena>& arenas, int first, int last);

// With several arenas: the indices of the arenas whose fish was lost in at least kEmptyArenaShare
// of the frames tracked in them so far (as after a cancelled run or in a restored session), and
// those marked empty.
std::vector<int> arenasWithoutFish(const std::vector<Arena>& arenas);

// The frames tracked so far in which the fish was lost, each counted once.
std::size_t lostFramesTracked(const TrackResults& results);

// "3 frames could not be read; the file is cut off after 120 of its 150 frames" and the like, in English;
// empty when the run met neither.
std::string trackingDamageText(const TrackingOutcome& outcome, int num_frames);

}  // namespace velkor
