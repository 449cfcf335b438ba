#pragma once

#include <atomic>
#include <functional>

#include "workset/tracking_session.h"

namespace velkor {

// How a tracking run ended.
enum TrackingStatus {
    kTrackingEndOfVideo = 0,
    kTrackingCancelled = 1,
    kTrackingNoBackground = -1,
    kTrackingNoVideo = -2,
    kTrackingBackgroundSizeMismatch = -3,
};

struct TrackingOptions {
    bool debuging = false;    // kept for the window's call; the loop shows no image of its own
    bool use_binval = false;  // window search thresholds at bin_threshold instead of Otsu's value
};

// The percentage reported after frame f has been read, kept within 0 ... 100 (a one-frame
// video reports 100).
int trackingProgress(int f, int num_frames);

// Tracks the fish from iframe_now to the first frame that cannot be read, storing head and
// tail per frame in s.heads / s.tails, marking every frame read in head_marked / tail_marked
// and flagging lost frames in suspecious_frame (which get the previous frame's positions, or
// the centre of boxarea at frame 0). Results are written under s.results_mutex, one short lock
// per frame. cancel is read before every frame; a cancelled run sets s.tracking_cancelled and
// reports progress 0. Nothing is touched when the run cannot start (no background, no video,
// a background of another size than the frames).
int tracking(TrackingSession& s, const TrackingOptions& opt, const std::atomic<bool>& cancel,
             const std::function<void(int)>& progress);

}  // namespace velkor
