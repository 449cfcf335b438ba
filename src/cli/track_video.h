#pragma once

#include <atomic>
#include <string>

#include "cli/track_options.h"
#include "tracking/tracking.h"

namespace velkor::cli {

struct VideoOutputs {
    std::string result;
    std::string suspicious;  // empty: not written
};

// Where the files of one video go, given the options and the number of videos.
VideoOutputs outputsFor(const std::string& video, const TrackOptions& options, bool several);

// Tracks one video and writes its files. Returns an empty string on success, otherwise the
// one-line reason; nothing is written then. outcome, when given, receives how the run ended
// (frames that could not be read, a cut-off file).
std::string trackVideo(const std::string& video, const TrackOptions& options, const VideoOutputs& outputs,
                       const std::atomic<bool>& cancel, TrackingOutcome* outcome = nullptr);

}  // namespace velkor::cli
