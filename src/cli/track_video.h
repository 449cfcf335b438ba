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
    // Per-frame measures; their summary, and with several arenas each arena's table and the
    // activity bins, are named after it. Empty: not written.
    std::string measures{};
    std::string trajectory{}, heatmap{};  // one arena's pictures; empty: not written
    std::string plate{};                  // the picture of several arenas; empty: not written
    // The video's file name that the arenas' result files start with: its folder's name comes in
    // front when another video has the same name. Empty: the video's own file name.
    std::string name{};
    bool csv = false;  // the arenas' result files are comma-separated

    // The file of arena (0-based) in a run of arenas: the result file beside the table of all
    // arenas; the joints, bouts or measures file with "_arena01" and so on in its name (one
    // arena keeps the name given).
    std::string arenaResult(const std::string& video_name, int arena) const;
    std::string arenaJoints(int arena, int arenas) const;
    std::string arenaBouts(int arena, int arenas) const;
    std::string arenaMeasures(int arena) const;
    std::string summary() const;   // beside the measures
    std::string activity() const;  // beside the measures, with several arenas

    // Puts prefix and "_" in front of every file's name (not its folder's), so that this video's
    // files stay apart from another video's of the same name.
    void prefixNames(const std::string& prefix);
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
