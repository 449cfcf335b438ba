#include "cli/output_plan.h"

#include <filesystem>
#include <map>
#include <utility>

namespace velkor::cli {

namespace fs = std::filesystem;

namespace {

// The same spelling for every name of one file: symbolic links and "." / ".." resolved as far
// as the path exists.
std::string sameFileKey(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) p = fs::absolute(path).lexically_normal();
    return p.string();
}

std::string folderName(const std::string& video) {
    std::error_code ec;
    const fs::path parent = fs::absolute(video, ec).lexically_normal().parent_path();
    const std::string name = parent.filename().string();
    return name.empty() ? "root" : name;
}

std::string prefixed(const std::string& file, const std::string& prefix) {
    const fs::path p(file);
    return (p.parent_path() / (prefix + "_" + p.filename().string())).string();
}

// Output file key -> indices of the videos writing it.
std::map<std::string, std::vector<size_t>> writers(const std::vector<VideoOutputs>& outputs) {
    std::map<std::string, std::vector<size_t>> by_file;
    for (size_t i = 0; i < outputs.size(); ++i)
        for (const std::string& file : outputs[i].files()) by_file[sameFileKey(file)].push_back(i);
    return by_file;
}

}  // namespace

OutputPlan planOutputs(const TrackOptions& o) {
    OutputPlan plan;
    const bool several = o.videos.size() > 1;
    for (const std::string& video : o.videos) plan.outputs.push_back(outputsFor(video, o, several));

    std::vector<bool> rename(o.videos.size(), false);
    for (const auto& [file, who] : writers(plan.outputs))
        if (who.size() > 1)
            for (size_t i : who) rename[i] = true;
    for (size_t i = 0; i < o.videos.size(); ++i) {
        if (!rename[i]) continue;
        const std::string prefix = folderName(o.videos[i]);
        VideoOutputs& out = plan.outputs[i];
        out.forEachFile([&](std::string& file) { file = prefixed(file, prefix); });
        plan.renamed.push_back(
            o.videos[i] +
            ": another video has the same file name; its files are named after its folder: " + out.result);
    }

    for (const auto& [file, who] : writers(plan.outputs)) {
        if (who.size() > 1) {
            plan.refusal = failed(Failure::Options, "videos " + o.videos[who[0]] + " and " +
                                                        o.videos[who[1]] + " would both write " + file);
            return plan;
        }
    }
    std::vector<std::pair<std::string, std::string>> inputs;  // what, path
    for (const std::string& video : o.videos) inputs.emplace_back("input video", video);
    if (!o.background_png.empty()) inputs.emplace_back("background image", o.background_png);
    if (!o.settings.empty()) inputs.emplace_back("settings file", o.settings);
    for (const auto& [what, path] : inputs) {
        const std::string input = sameFileKey(path);
        for (const VideoOutputs& out : plan.outputs) {
            for (const std::string& file : out.files()) {
                if (sameFileKey(file) == input) {
                    plan.refusal =
                        failed(Failure::Options, "the output " + file + " is the " + what + " " + path);
                    return plan;
                }
            }
        }
    }
    return plan;
}

}  // namespace velkor::cli
