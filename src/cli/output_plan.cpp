/*
 * Decides the names of a run's files and refuses the run when two of them are one file.
 * planOutputs takes each video's names from outputsFor, lists them with plannedOutputs, and lets
 * writers find videos that clash; those get their folder's name in front. The new names then go
 * through findCollision together with the inputs, and what still clashes becomes the refusal.
 * checkVideoFiles repeats that last check for one video when its arenas have been counted. Files
 * are compared by sameFileKey, while messages keep the spelling the user typed.
 */
#include "cli/output_plan.h"

#include <filesystem>
#include <map>
#include <utility>

#include "workset/file_names.h"

namespace velkor::cli {

namespace fs = std::filesystem;

namespace {

// The same spelling for every name of one file: symbolic links and "." / ".." resolved as far
// as the path exists.
std::string sameFileKey(const std::string& path) {
    // An output usually does not exist yet, so the part of the path that exists is resolved and
    // the rest is appended. In /data, "./out.txt" and "/data/out.txt" both give "/data/out.txt".
    // If resolving fails, the spelling alone is normalised.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) p = fs::absolute(path).lexically_normal();
    return p.string();
}

// Made absolute first, so a bare name still has a folder: "clip.avi" run in /data gives "data". A
// video directly under "/" has a parent without a name, hence "root".
std::string folderName(const std::string& video) {
    std::error_code ec;
    const fs::path parent = fs::absolute(video, ec).lexically_normal().parent_path();
    const std::string name = parent.filename().string();
    return name.empty() ? "root" : name;
}

// "the file --joints j.txt writes for arena 1", "the arenas file --arenas a.txt".
std::string object(const PlannedFile& f) {
    const std::string detail = f.detail.empty() ? "" : " " + f.detail;
    if (f.input) return "the " + f.what + " " + (f.option.empty() ? "" : f.option + " ") + f.given;
    if (f.option.empty()) return "the " + f.what + " of " + f.given + detail;
    return "the file " + f.option + " " + f.given + " writes" + detail;
}

// True when the user typed this very path. A default name or a file placed in a given folder
// differs from the option's value and is not counted.
bool namedAsGiven(const PlannedFile& f) { return !f.input && !f.option.empty() && f.path == f.given; }

// "--suspicious x.txt", or the path and where its name comes from.
std::string subject(const PlannedFile& f) {
    if (namedAsGiven(f)) return f.option + " " + f.given;
    return f.path + " (" + object(f) + ")";
}

std::string collision(const PlannedFile& first, const PlannedFile& second,
                      const std::vector<std::string>& videos) {
    // Inputs are kept out of this case because their video index is a plain 0 and says nothing
    // about an owner.
    if (!first.input && !second.input && first.video != second.video)
        return "videos " + videos[first.video] + " and " + videos[second.video] + " would both write " +
               second.path;
    // The file the user named outright is said first; a file read is always the object.
    const bool second_first = first.input || !namedAsGiven(first) || namedAsGiven(second);
    // With --out x.txt and --suspicious x.txt both are named outright, so the later one in the
    // list leads: "--suspicious x.txt is the file --out x.txt writes". The first leads only when
    // it alone was named outright.
    const PlannedFile& named = second_first ? second : first;
    const PlannedFile& other = second_first ? first : second;
    return subject(named) + " is " + object(other);
}

// Output file key -> videos writing it, among files of different videos.
std::map<std::string, std::vector<std::size_t>> writers(
    const std::vector<std::vector<PlannedFile>>& outputs) {
    std::map<std::string, std::vector<std::size_t>> by_file;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (const PlannedFile& file : outputs[i]) {
            std::vector<std::size_t>& who = by_file[sameFileKey(file.path)];
            // Videos are visited in order, so a repeat of i can only be the last entry. A video
            // that names one file twice thus counts once here; findCollision reports that case.
            if (who.empty() || who.back() != i) who.push_back(i);
        }
    return by_file;
}

}  // namespace

// The sources are tried in order of precedence: wells, arenas file, grid, settings. With wells a
// grid is a mere hint, so 8x12 still gives 0; a 1x1 grid is the exception and gives 1. The order
// has to agree with severalArenas, which the option checks rely on.
int plannedArenas(const TrackOptions& o) {
    if (o.wells_auto) return o.grid && o.grid->first * o.grid->second == 1 ? 1 : 0;
    if (!o.arena_rects.empty()) return static_cast<int>(o.arena_rects.size());
    if (o.grid) return o.grid->first * o.grid->second;
    if (o.settings_contents && o.settings_contents->arenas.size() > 1)
        return static_cast<int>(o.settings_contents->arenas.size());
    return 1;
}

std::vector<PlannedFile> plannedInputs(const TrackOptions& o) {
    std::vector<PlannedFile> inputs;
    // An empty path is an option that was not given and adds nothing.
    const auto add = [&](const std::string& path, const char* option, const char* what) {
        if (!path.empty()) inputs.push_back({path, option, path, what, "", true, 0});
    };
    for (const std::string& video : o.videos) add(video, "", "input video");
    add(o.background_png, "--background", "background image");
    add(o.settings, "--settings", "settings file");
    add(o.arenas_file, "--arenas", "arenas file");
    return inputs;
}

std::vector<PlannedFile> plannedOutputs(const TrackOptions& o, const std::string& video,
                                        const VideoOutputs& out, int arenas) {
    const bool several_videos = o.videos.size() > 1;
    std::vector<PlannedFile> files;
    // detail says how the name follows from what was given; with several videos, whose it is.
    const auto add = [&](const std::string& path, const char* option, const std::string& given,
                         const char* what, std::string detail) {
        if (path.empty()) return;
        // For b.avi "for arena 1" becomes "for arena 1 of b.avi", and an empty detail becomes "for
        // b.avi". Without an option the video is already in given.
        if (several_videos && *option) detail += (detail.empty() ? "for " : " of ") + video;
        if (!*option)
            files.push_back({path, "", video, what, detail, false, 0});
        else
            files.push_back({path, option, given, what, detail, false, 0});
    };
    const auto arena = [](int n) { return "for arena " + std::to_string(n + 1); };
    // Without --out the result's name comes from the video, so messages name the video instead of
    // an option.
    const char* out_option = o.out.empty() ? "" : "--out";
    if (out.arenas_folder.empty()) {
        add(out.result, out_option, o.out, "result file", "");
    } else {
        add(out.result, out_option, o.out, "table of all arenas", "");
        for (int n = 0; n < arenas; ++n)
            add(out.arenaResult(fileNameWithoutPath(video), n), out_option, o.out, "result file", arena(n));
    }
    add(out.suspicious, "--suspicious", o.suspicious, "", "");
    add(out.pose_csv, "--pose-csv", o.pose_csv, "", "");
    add(out.pose_h5, "--pose-h5", o.pose_h5, "", "");
    // Per arena only once the number of arenas is known.
    for (int n = 0; n < arenas; ++n) {
        // The base name is tested first: an option not given must not turn into a name made of the
        // arena suffix alone.
        add(out.joints.empty() ? "" : out.arenaJoints(n, arenas), "--joints", o.joints, "",
            arenas > 1 ? arena(n) : "");
        add(out.bouts.empty() ? "" : out.arenaBouts(n, arenas), "--bouts", o.bouts, "",
            arenas > 1 ? arena(n) : "");
    }
    add(out.wells, "--wells", "auto", "", "");
    for (std::size_t n = 0; n < out.roi_analysis.size(); ++n)
        add(out.roi_analysis[n], "--roi-analysis", o.roi_analysis, "",
            out.roi_analysis.size() > 1 ? "for ROI " + std::to_string(n + 1) : "");
    if (!out.measures.empty()) {
        if (arenas == 1) add(out.measures, "--measures", o.measures, "", "");
        for (int n = 0; arenas > 1 && n < arenas; ++n)
            add(out.arenaMeasures(n), "--measures", o.measures, "", arena(n));
        add(out.summary(), "--measures", o.measures, "", "as the summary");
        // Also listed for 0 arenas, where the tables per arena have to wait until the wells are
        // counted.
        if (arenas != 1) add(out.activity(), "--measures", o.measures, "", "as the activity table");
    }
    if (arenas == 1) {
        add(out.trajectory, "--pictures", o.pictures, "", "as the trajectory");
        add(out.heatmap, "--pictures", o.pictures, "", "as the heat map");
    } else {
        add(out.plate, "--pictures", o.pictures, "", "as the plate picture");
    }
    return files;
}

Outcome findCollision(const std::vector<PlannedFile>& files, const std::vector<std::string>& videos) {
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // emplace leaves an existing entry alone, so at leads to the first file with this key and
        // the message can name both.
        const auto [at, added] = seen.emplace(sameFileKey(files[i].path), i);
        if (added) continue;
        const PlannedFile& first = files[at->second];
        if (first.input && files[i].input) continue;
        return failed(Failure::Options, collision(first, files[i], videos));
    }
    return {};
}

// The files keep video index 0 here, so a clash is worded by options and names and not as one
// between two videos. Inputs go first so that findCollision meets them before the outputs.
Outcome checkVideoFiles(const TrackOptions& o, const std::string& video, const VideoOutputs& outputs,
                        int arenas) {
    std::vector<PlannedFile> files = plannedInputs(o);
    for (PlannedFile& f : plannedOutputs(o, video, outputs, arenas)) files.push_back(std::move(f));
    return findCollision(files, o.videos);
}

OutputPlan planOutputs(const TrackOptions& o) {
    OutputPlan plan;
    const bool several = o.videos.size() > 1;
    const int arenas = plannedArenas(o);
    for (const std::string& video : o.videos) plan.outputs.push_back(outputsFor(video, o, several));
    // A function because it is needed twice: once with the plain names and again after some have
    // been prefixed. plannedOutputs leaves the video index at 0, so it is filled in here.
    const auto planned = [&] {
        std::vector<std::vector<PlannedFile>> files;
        for (std::size_t i = 0; i < o.videos.size(); ++i) {
            files.push_back(plannedOutputs(o, o.videos[i], plan.outputs[i], arenas));
            for (PlannedFile& f : files.back()) f.video = i;
        }
        return files;
    };

    // Clashing videos are marked before any is renamed, so a video that shares several files gets
    // its prefix once, and all sides of a clash are renamed alike.
    std::vector<bool> rename(o.videos.size(), false);
    for (const auto& [file, who] : writers(planned()))
        if (who.size() > 1)
            for (std::size_t i : who) rename[i] = true;
    for (std::size_t i = 0; i < o.videos.size(); ++i) {
        if (!rename[i]) continue;
        VideoOutputs& out = plan.outputs[i];
        out.prefixNames(folderName(o.videos[i]));
        plan.renamed.push_back(
            o.videos[i] +
            ": another video has the same file name; its files are named after its folder: " + out.result);
    }

    // A prefix does not settle everything. The same video given twice gets the same folder name
    // twice, and its files still clash, so the run is refused. A new name may also hit an input or
    // another output.
    std::vector<PlannedFile> files = plannedInputs(o);
    for (std::vector<PlannedFile>& video : planned())
        for (PlannedFile& f : video) files.push_back(std::move(f));
    plan.refusal = findCollision(files, o.videos);
    return plan;
}

}  // namespace velkor::cli
