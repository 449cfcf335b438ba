#include "cli/analysis_outputs.h"

#include <filesystem>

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

Outcome writeAnalysisOutputs(const TrackingSession& s, const TargetFrames& target, const TrackOptions& o) {
    const AnalysisFiles files = analysisFilesFor(s.video.strfilename, o);
    const std::string name = s.video.filename_nopath;
    if (!files.measures.empty()) {
        const Measures m = measureRun(s.video, s.arena().aquarium, s.rois, s.arena().results, target);
        if (const WriteResult w = writeFileChecked(files.measures, frameMeasuresCsv(name, m)); !w.ok())
            return failed(Failure::Output, w.message());
        const std::string summary =
            summaryCsvHeader(static_cast<int>(s.rois.ROIs.size())) + summaryCsvRow(name, m.summary);
        if (const WriteResult w = writeFileChecked(files.summary, summary); !w.ok())
            return failed(Failure::Output, w.message());
    }
    if (!files.trajectory.empty()) {
        const RunPictures pictures =
            runPictures(s.video, s.background, s.arena().aquarium, s.rois, s.arena().results, target);
        for (const auto& [path, image] :
             {std::pair{files.trajectory, pictures.trajectory}, std::pair{files.heatmap, pictures.heatmap}}) {
            if (const PngStatus st = savePng(path, image); st != PngStatus::Saved)
                return failed(Failure::Output, "cannot write " + path + ": " + pngProblem(st));
        }
    }
    return {};
}

}  // namespace velkor::cli
