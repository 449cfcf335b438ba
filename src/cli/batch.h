#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "cli/output_plan.h"
#include "cli/track_options.h"
#include "cli/track_video.h"

namespace velkor::cli {

enum class VideoRunState { NotRun, Tracked, Damaged, Failed, Interrupted };

struct VideoResult {
    VideoRunState state = VideoRunState::NotRun;
    Outcome outcome;  // why, for Failed and Interrupted
    VideoReport report;
};

// Tracks every video of the plan, options.jobs at a time, each with trackVideo. A failure is
// reported on stderr as it happens and the others go on; once cancel is set no further video
// starts and the running ones stop without writing.
std::vector<VideoResult> runBatch(const TrackOptions& options, const OutputPlan& plan,
                                  const std::atomic<bool>& cancel);

// The table printed after several videos: video, frames, flagged, fps, status.
std::string summaryTable(const std::vector<std::string>& videos, const std::vector<VideoResult>& results);

}  // namespace velkor::cli
