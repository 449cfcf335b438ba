#pragma once

#include <string>
#include <vector>

#include "cli/track_options.h"
#include "cli/track_video.h"

namespace velkor::cli {

// Where every video's files go, decided before any work.
struct OutputPlan {
    std::vector<VideoOutputs> outputs;  // one per video, in the order given
    std::vector<std::string> renamed;   // one line per video whose files got its folder's name
    Outcome refusal;                    // not ok: nothing may run, this is why
};

// Videos whose default file names would land on the same file in one folder get their parent
// folder's name in front ("a/clip.avi" -> "a_clip.avi_tracking.txt"). The plan is refused when
// an output is one of the inputs (a video, the background image), or when names still collide.
OutputPlan planOutputs(const TrackOptions& options);

}  // namespace velkor::cli
