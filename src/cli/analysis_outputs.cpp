/*
 * Checks the output options, gathers a video's results as a list of files in memory, and writes
 * that list in one go. makeAnalysisOutputs branches on the arena count: several arenas go to
 * makeArenaOutputs, while a single one gets its tables and pictures directly. Both append to
 * files, the list that writeOutputFiles takes. The cancel flag is looked at before the computing
 * steps, so a step once begun runs to its end.
 */
#include "cli/analysis_outputs.h"

#include <filesystem>

#include "analysis/arena_analysis.h"
#include "analysis/pictures.h"
#include "analysis/run_analysis.h"
#include "results/atomic_file.h"

namespace velkor::cli {

namespace fs = std::filesystem;

namespace {

// The error_code overload reports failure without throwing, so a path that cannot be examined
// counts as no folder.
bool existingFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Several arenas: each arena's per-frame table beside the measures file (or in its folder), the
// summary with a row per arena, the activity bins, and the plate picture among the pictures.
Outcome makeArenaOutputs(const TrackingSession& s, const TargetFrames& target, const TrackOptions& o,
                         const VideoOutputs& names, const std::vector<MidlinesByFrame>& midlines,
                         const std::atomic<bool>& cancel, std::vector<OutputFile>& files) {
    // An empty name means that output is not wanted; with neither wanted, this returns before
    // cancel is looked at.
    if (names.measures.empty() && names.plate.empty()) return {};
    if (cancel) return interrupted(s.video.strfilename);
    const ArenaOutputs made =
        arenaOutputs(s.video, s.background, s.arenas, s.rois, target, o.bin_s, midlines);
    if (!names.measures.empty()) {
        for (std::size_t n = 0; n < made.measures.size(); ++n)
            files.push_back({names.arenaMeasures(static_cast<int>(n)), made.measures[n]});
        files.push_back({names.summary(), made.summary});
        files.push_back({names.activity(), made.activity});
    }
    if (!names.plate.empty()) files.push_back({names.plate, made.plate});
    return {};
}

}  // namespace

Outcome checkAnalysisOptions(const TrackOptions& o) {
    if (!o.pictures.empty() && !existingFolder(o.pictures))
        return failed(Failure::Options, "--pictures needs an existing folder, " + o.pictures + " is none");
    if (!o.measures.empty() && o.videos.size() > 1 && !existingFolder(o.measures))
        return failed(Failure::Options, "with several videos --measures must be an existing folder");
    return {};
}

// Every picture is encoded before the first write, so one that fails leaves no part of the set on
// disk. files is taken by value, which lets each text be moved out; the path is copied because the
// failure message still needs it.
Outcome writeOutputFiles(std::vector<OutputFile> files, const std::string& video) {
    std::vector<FileBytes> set;
    set.reserve(files.size());
    for (OutputFile& file : files) {
        set.push_back({file.path, std::move(file.text)});
        if (file.png && !encodePng(file.image, set.back().bytes))
            return failed(Failure::Output, "cannot write " + file.path +
                                               ": the picture could not be encoded; "
                                               "nothing written for " +
                                               video);
    }
    if (const WriteResult w = writeFilesTogether(set); !w.ok())
        return failed(Failure::Output, w.message() + "; nothing written for " + video);
    return {};
}

Outcome makeAnalysisOutputs(const TrackingSession& s, const TargetFrames& target, const TrackOptions& o,
                            const VideoOutputs& names, const std::vector<MidlinesByFrame>& midlines,
                            const std::atomic<bool>& cancel, std::vector<OutputFile>& files) {
    const std::string name = s.video.filename_nopath;
    if (s.arenas.size() > 1) return makeArenaOutputs(s, target, o, names, midlines, cancel, files);
    if (!names.measures.empty()) {
        if (cancel) return interrupted(s.video.strfilename);
        // At most one arena gets this far, so the front entry is its midlines; with none made, the
        // measures receive an empty map.
        const Measures m = measureRun(s.video, s.arena(), s.rois, target,
                                      midlines.empty() ? MidlinesByFrame() : midlines.front());
        files.push_back({names.measures, frameMeasuresCsv(name, m)});
        files.push_back({names.summary(), summaryCsvHeader(static_cast<int>(s.rois.ROIs.size())) +
                                              summaryCsvRow(name, m.summary)});
    }
    // The trajectory name decides for both pictures, since one runPictures call draws them
    // together.
    if (!names.trajectory.empty()) {
        // The measures tables may already be in files at this point, so after an interruption the
        // Outcome, not the list, tells whether the set is complete.
        if (cancel) return interrupted(s.video.strfilename);
        const RunPictures pictures =
            runPictures(s.video, s.background, s.arena().aquarium, s.rois, s.arena().results, target);
        files.push_back({names.trajectory, pictures.trajectory});
        files.push_back({names.heatmap, pictures.heatmap});
    }
    return {};
}

}  // namespace velkor::cli
