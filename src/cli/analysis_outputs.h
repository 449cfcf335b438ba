#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "cli/outcome.h"
#include "cli/track_options.h"
#include "cli/track_video.h"
#include "tracking/tracking.h"
#include "workset/tracking_session.h"

namespace velkor::cli {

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

// Writes the files of one video as a set: all of them, or, when one cannot be written, none
// (each keeps what it held before). On failure the outcome names the file, the reason and video.
Outcome writeOutputFiles(std::vector<OutputFile> files, const std::string& video);

// Appends the measure tables and pictures of a tracked session to files, under the names of
// outputs; Interrupted when cancel is set before one of them is made. midlines, one per arena
// when made, give the measures their tail angles and bouts.
Outcome makeAnalysisOutputs(const TrackingSession& session, const TargetFrames& target,
                            const TrackOptions& options, const VideoOutputs& outputs,
                            const std::vector<MidlinesByFrame>& midlines, const std::atomic<bool>& cancel,
                            std::vector<OutputFile>& files);

}  // namespace velkor::cli
