#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "cli/outcome.h"
#include "cli/track_options.h"
#include "tracking/tracking.h"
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

// Whether the --measures and --pictures options can be used as given, and why not.
Outcome checkAnalysisOptions(const TrackOptions& options);

// One file a run writes. A run makes all of its files before it writes any, so that an
// interrupted run leaves none.
struct OutputFile {
    OutputFile(std::string to, std::string contents) : path(std::move(to)), text(std::move(contents)) {}
    // Written as PNG.
    OutputFile(std::string to, cv::Mat picture) : path(std::move(to)), png(true), image(std::move(picture)) {}

    std::string path;
    std::string text;
    bool png = false;
    cv::Mat image;
};

// Writes the file whole or not at all; on failure the outcome names the file and the reason.
Outcome writeOutputFile(const OutputFile& file);

// Appends the measure tables and pictures of a tracked session to files; Interrupted when cancel
// is set before one of them is made. midlines, one per arena when made, give the measures their
// tail angles and bouts.
Outcome makeAnalysisOutputs(const TrackingSession& session, const TargetFrames& target,
                            const TrackOptions& options, const std::vector<MidlinesByFrame>& midlines,
                            const std::atomic<bool>& cancel, std::vector<OutputFile>& files);

}  // namespace velkor::cli
