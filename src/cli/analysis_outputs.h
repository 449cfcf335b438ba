#pragma once

#include <string>

#include "cli/track_options.h"
#include "workset/tracking_session.h"

namespace velkor::cli {

// The measure tables and pictures of one video; empty names are not written.
struct AnalysisFiles {
    std::string measures;  // per-frame table
    std::string summary;   // one-row summary table
    std::string trajectory;
    std::string heatmap;
};

// --measures FILE: FILE and the summary beside it (summaryPathFor); --measures FOLDER
// (an existing folder, required with several videos): "<video file name>_measures.csv" and
// "<video file name>_summary.csv" in it. --pictures FOLDER: "<video file name>_trajectory.png"
// and "<video file name>_heatmap.png" in it.
AnalysisFiles analysisFilesFor(const std::string& video, const TrackOptions& options);

// Why the --measures and --pictures options cannot be used as given; empty when they can.
std::string analysisOptionsProblem(const TrackOptions& options);

// Writes the measures and pictures of a tracked session, each file whole or not at all. Returns
// an empty string on success, otherwise the one-line reason.
std::string writeAnalysisOutputs(const TrackingSession& session, const TargetFrames& target,
                                 const TrackOptions& options);

}  // namespace velkor::cli
