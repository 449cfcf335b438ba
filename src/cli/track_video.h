#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/outcome.h"
#include "cli/track_options.h"
#include "tracking/tracking.h"

namespace velkor::cli {

struct VideoOutputs {
    std::string result;      // with several arenas, the table of all of them (<video>_arenas.csv)
    std::string suspicious;  // empty: not written
    std::vector<std::string> roi_analysis;  // one per ROI of the settings file; empty: not written
    std::string arenas_folder{};            // with several arenas: where each arena's result file goes
    std::string pose_csv{}, pose_h5{};      // empty: not written
    std::string joints{}, bouts{};          // empty: not written; with several arenas, per arena
    std::string wells{};                    // the wells found (--wells auto); empty: not written

    // Calls f with every file name that is written.
    template <class F>
    void forEachFile(F&& f) {
        for (std::string* name : {&result, &suspicious, &pose_csv, &pose_h5, &joints, &bouts, &wells})
            if (!name->empty()) f(*name);
        for (std::string& name : roi_analysis)
            if (!name.empty()) f(name);
    }
    std::vector<std::string> files() const;
};

// How one video's run went, for the summary of a batch.
struct VideoReport {
    int frames = 0;           // frames tracked
    int flagged = 0;          // frames where the fish was lost
    double fps = 0.0;         // frames tracked per second of tracking
    TrackingOutcome outcome;  // frames that could not be read, a cut-off file
};

// Where the joints or bouts file of arena (0-based) goes when several arenas share one run:
// "_arena01" and so on before the extension of the file named.
std::string arenaFilePath(const std::string& file, int arena);

// The suspicious file of several arenas: "# arena N: no fish found" for each empty arena (0-based
// indices in empty), then a "frame,arena" line per lost frame of every other arena, by frame then
// arena, arenas numbered from 1.
std::string arenasSuspiciousText(const std::vector<Arena>& arenas, const std::vector<int>& empty);

// The wells' squares as an arenas file reads them, one "x,y,w,h" line each.
std::string wellsFileText(const std::vector<cv::Rect>& wells);

// Where the files of one video go, given the options and the number of videos.
VideoOutputs outputsFor(const std::string& video, const TrackOptions& options, bool several);

// Tracks one video and writes all of its files; everything one video produces is made here, so
// each further output is added beside the others. On failure the outcome says why in one line,
// and nothing is written. report, when given, receives how the run went.
// Safe to run for several videos at once on separate threads.
// Every step heeds cancel before each frame it reads, and an interrupted run writes nothing.
Outcome trackVideo(const std::string& video, const TrackOptions& options, const VideoOutputs& outputs,
                   const std::atomic<bool>& cancel, VideoReport* report = nullptr);

// The same for frames already opened; video names them in messages and the session.
Outcome trackSource(const std::shared_ptr<FrameSource>& frames, const std::string& video,
                    const TrackOptions& options, const VideoOutputs& outputs, const std::atomic<bool>& cancel,
                    VideoReport* report = nullptr);

}  // namespace velkor::cli
