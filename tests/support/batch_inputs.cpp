/*
 * Prepares the files for a batch run: the constructor writes two synthetic clips, a text file
 * posing as a video, and settings text built from a session filled in by hand. shellQuoted turns a
 * path into a single shell word for callers that build command lines.
 */
#include "support/batch_inputs.h"

#include "results/settings_file.h"
#include "synth/fish_video.h"
#include "workset/tracking_session.h"

namespace velkor::testing {

BatchInputs::BatchInputs(const TempDir& dir)
    : broken(dir.file("broken.avi")), settings(dir.file("setup_setting.txt")) {
    ok = true;
    for (int k = 0; k < 2; ++k) {
        FishVideoOptions o;
        o.frames = 12;
        o.seed = 3u + static_cast<unsigned>(k);
        videos.push_back(dir.file("clip" + std::to_string(k) + ".avi"));
        // The write stands left of && so that the second clip is still written after the first one
        // fails.
        ok = writeFishVideo(videos.back(), o) && ok;
    }
    writeTextFile(broken, "not a video");
    TrackingSession s;
    s.video.filename_nopath = "clip0.avi";
    s.arena().aquarium.boxarea = cv::Rect(0, 0, 160, 120);
    s.arena().aquarium.aquabox = cv::Rect(0, 0, 160, 120);
    s.rois.ROIs = {cv::Rect(0, 0, 80, 120)};
    // Follows from the 150 by 150 box chosen below: 80 of 160 columns give 75, all 120 rows give
    // 150.
    s.rois.ROI_realsize = {cv::Rect(0, 0, 75, 150)};
    s.rois.ROI_targetline = {1};
    s.rois.ROI_targetangle = {30.0};
    s.rois.ROI_whenhot.resize(1);
    SettingsChoice choice;
    choice.boxarea_width = choice.boxarea_height = "150";
    choice.fish_size = false;
    writeTextFile(settings,
                  settingsFileText(s.video, s.arena().aquarium, s.arena().calibration, s.rois, choice));
}

std::string shellQuoted(const std::string& path) {
    std::string out = "'";
    // Within single quotes only the quote itself is special, so each one closes the string, adds
    // an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace velkor::testing
