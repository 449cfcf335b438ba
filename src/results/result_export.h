#pragma once

#include <string>
#include <vector>

#include "workset/tracking_session.h"

namespace velkor {

// Which frames an export covers, and what the user must be told first.
struct FrameRange {
    bool complete = false;  // head_marked holds exactly num_frames frames
    bool stop = false;      // incomplete and no target range: nothing may be exported
    int first = 0;
    int last = -1;  // inclusive; last < first means no frame
};

// Tracking is complete when head_marked holds exactly num_frames frames; otherwise a target
// range is required. A target range, when set, is always what gets exported.
FrameRange exportFrameRange(const VideoState& video, const TrackResults& results, const TargetFrames& target);

// The tracking result file: the Aquarium line, then one line per frame, CR LF after every line.
std::string trackingResultFileText(const AquariumState& aquarium, const TrackResults& results,
                                   const FrameRange& range, char separator);

// The clipboard text: one TAB-separated line per frame, LF after every line, no Aquarium line.
std::string trackingResultClipboardText(const TrackResults& results, const FrameRange& range);

// "<video file name with extension>_tracking.txt" or ".csv".
std::string defaultTrackingResultName(const std::string& filename_nopath, bool csv);

// With several arenas: "<video file name>_arena07_tracking.txt" (or ".csv") for arena index 6.
std::string arenaTrackingResultName(const std::string& filename_nopath, int arena, bool csv);
// "<video file name>_arenas.csv".
std::string arenasCsvName(const std::string& filename_nopath);

// Every arena's frames in one table, "arena,frame,head_x,head_y,tail_x,tail_y,lost" (arena counted
// from 1, lost 0 or 1), arena by arena and frame by frame over range, LF after every line.
std::string arenasCsvText(const std::vector<Arena>& arenas, const FrameRange& range);

}  // namespace velkor
