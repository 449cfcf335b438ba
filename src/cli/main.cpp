/*
 * Takes velkor-track from the command line to its exit status. The checks that can refuse the run
 * come first: option parsing, the test for existing folders and the output plan, each ending with
 * status 2 before a video is tracked. runBatch then does the work, and the states of its results
 * decide the status. The signal handler and the workers share one atomic flag.
 */
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include <opencv2/core/utils/logger.hpp>

#include "cli/batch.h"
#include "cli/output_plan.h"
#include "cli/track_options.h"
#include "cli/track_video.h"
#include "workset/video_source.h"

namespace {
std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted = true; }
}  // namespace

int main(int argc, char** argv) {
    using namespace velkor;
    // Each failure gets its own one-line message; OpenCV's warnings would only repeat it.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    cli::TrackOptions options;
    if (const cli::Outcome parsed = cli::parseTrackOptions(argc, argv, options); !parsed.ok()) {
        std::fprintf(stderr, "velkor-track: %s\n", parsed.message.c_str());
        return 2;
    }
    setVideoLibraryLogging(options.verbose);
    if (options.help) {
        std::fputs(cli::trackUsage(), stdout);
        return 0;
    }
    const bool several = options.videos.size() > 1;
    std::vector<const std::string*> folders;
    if (several) folders = {&options.out, &options.suspicious, &options.pose_csv, &options.pose_h5};
    // Each ROI gets its own analysis file, so several ROIs need a folder too.
    if (several || (options.settings_contents && options.settings_contents->rois.size() > 1))
        folders.push_back(&options.roi_analysis);
    for (const std::string* folder : folders) {
        // An empty name is an option that was not given, so it asks for no folder.
        if (!folder->empty() && !std::filesystem::is_directory(*folder)) {
            std::fprintf(stderr, "velkor-track: with several videos or ROIs %s must be an existing folder\n",
                         folder->c_str());
            return 2;
        }
    }
    const cli::OutputPlan plan = cli::planOutputs(options);
    if (!plan.refusal.ok()) {
        std::fprintf(stderr, "velkor-track: %s; nothing was run\n", plan.refusal.message.c_str());
        return 2;
    }
    if (!options.quiet)
        for (const std::string& line : plan.renamed) std::printf("%s\n", line.c_str());
    // Bars of videos tracked at the same time would overwrite each other.
    if (several && options.jobs > 1) options.progress_bar = false;
    // Installed just before the work starts: until here Ctrl+C ends the program at once, from here
    // on it sets the flag and the workers wind down.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const std::vector<cli::VideoResult> results = cli::runBatch(options, plan, interrupted);
    if (several && !options.quiet) {
        std::fflush(stderr);
        std::printf("\n%s", cli::summaryTable(options.videos, results).c_str());
    }
    // An interruption outranks the other results, even when the last video had already finished.
    if (interrupted) return 130;
    int failures = 0;
    int damaged = 0;
    for (const cli::VideoResult& r : results) {
        failures += r.state == cli::VideoRunState::Failed || r.state == cli::VideoRunState::Interrupted;
        damaged += r.state == cli::VideoRunState::Damaged;
    }
    // One failed and one damaged video give 1, as a failure outranks unreadable frames.
    if (failures > 0) return 1;
    return damaged > 0 ? 3 : 0;
}
