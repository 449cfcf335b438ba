#include "cli/analysis_outputs.h"

#include <filesystem>

#include "analysis/arena_analysis.h"
#include "analysis/pictures.h"
#include "analysis/run_analysis.h"
#include "results/atomic_file.h"
#include "workset/file_names.h"

namespace velkor::cli {

namespace fs = std::filesystem;

namespace {

bool existingFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

const char* pngProblem(PngStatus status) {
    switch (status) {
    case PngStatus::Saved: return "";
    case PngStatus::EmptyImage: return "nothing to draw";
    case PngStatus::EncodeFailed: return "the image could not be encoded";
    case PngStatus::WriteFailed: return "the file could not be written";
    case PngStatus::RenameFailed: return "the file could not be moved into place";
    }
    return "";
}

}  // namespace

namespace {

// Several arenas: each arena's per-frame table beside the measures file (or in its folder), the
// summary with a row per arena, the activity bins, and the plate picture among the pictures.
Outcome makeArenaOutputs(const TrackingSession& s, const TargetFrames& target, const TrackOptions& o,
                         const std::vector<MidlinesByFrame>& midlines, const std::atomic<bool>& cancel,
                         const AnalysisFiles& names, std::vector<OutputFile>& files) {
    if (names.measures.empty() && names.trajectory.empty()) return {};
    if (cancel) return interrupted(s.video.strfilename);
    const ArenaOutputs made =
        arenaOutputs(s.video, s.background, s.arenas, s.rois, target, o.bin_s, midlines);
    const std::string name = s.video.filename_nopath;
    if (!names.measures.empty()) {
        const bool folder = existingFolder(o.measures);
        for (std::size_t n = 0; n < made.measures.size(); ++n) {
            const int arena = static_cast<int>(n);
            files.push_back({folder ? inFolder(o.measures, arenaMeasuresName(name, arena))
                                    : arenaMeasuresPathFor(o.measures, arena),
                             made.measures[n]});
        }
        files.push_back({names.summary, made.summary});
        files.push_back(
            {folder ? inFolder(o.measures, activityName(name)) : activityPathFor(o.measures), made.activity});
    }
    if (!names.trajectory.empty()) files.push_back({inFolder(o.pictures, plateName(name)), made.plate});
    return {};
}

}  // namespace

AnalysisFiles analysisFilesFor(const std::string& video, const TrackOptions& o) {
    AnalysisFiles files;
    const std::string name = fileNameWithoutPath(video);
    if (!o.measures.empty()) {
        if (existingFolder(o.measures)) {
            files.measures = inFolder(o.measures, analysisFileName(name, "measures.csv"));
            files.summary = inFolder(o.measures, analysisFileName(name, "summary.csv"));
        } else {
            files.measures = o.measures;
            files.summary = summaryPathFor(o.measures);
        }
    }
    if (!o.pictures.empty()) {
        files.trajectory = inFolder(o.pictures, analysisFileName(name, "trajectory.png"));
        files.heatmap = inFolder(o.pictures, analysisFileName(name, "heatmap.png"));
    }
    return files;
}

Outcome checkAnalysisOptions(const TrackOptions& o) {
    if (!o.pictures.empty() && !existingFolder(o.pictures))
        return failed(Failure::Options, "--pictures needs an existing folder, " + o.pictures + " is none");
    if (!o.measures.empty() && o.videos.size() > 1 && !existingFolder(o.measures))
        return failed(Failure::Options, "with several videos --measures must be an existing folder");
    return {};
}

Outcome writeOutputFile(const OutputFile& file) {
    if (!file.png) {
        if (const WriteResult w = writeFileChecked(file.path, file.text); !w.ok())
            return failed(Failure::Output, w.message());
        return {};
    }
    if (const PngStatus st = savePng(file.path, file.image); st != PngStatus::Saved)
        return failed(Failure::Output, "cannot write " + file.path + ": " + pngProblem(st));
    return {};
}

Outcome makeAnalysisOutputs(const TrackingSession& s, const TargetFrames& target, const TrackOptions& o,
                            const std::vector<MidlinesByFrame>& midlines, const std::atomic<bool>& cancel,
                            std::vector<OutputFile>& files) {
    const AnalysisFiles names = analysisFilesFor(s.video.strfilename, o);
    const std::string name = s.video.filename_nopath;
    if (s.arenas.size() > 1) return makeArenaOutputs(s, target, o, midlines, cancel, names, files);
    if (!names.measures.empty()) {
        if (cancel) return interrupted(s.video.strfilename);
        const Measures m = measureRun(s.video, s.arena().aquarium, s.rois, s.arena().results, target,
                                      midlines.empty() ? MidlinesByFrame() : midlines.front());
        files.push_back({names.measures, frameMeasuresCsv(name, m)});
        files.push_back({names.summary, summaryCsvHeader(static_cast<int>(s.rois.ROIs.size())) +
                                            summaryCsvRow(name, m.summary)});
    }
    if (!names.trajectory.empty()) {
        if (cancel) return interrupted(s.video.strfilename);
        const RunPictures pictures =
            runPictures(s.video, s.background, s.arena().aquarium, s.rois, s.arena().results, target);
        files.push_back({names.trajectory, pictures.trajectory});
        files.push_back({names.heatmap, pictures.heatmap});
    }
    return {};
}

}  // namespace velkor::cli
