/*
 * Builds the settings text of a video as a fixed sequence of keyed lines, with None standing in
 * for an item that is not chosen. The version for several arenas first has the single-arena
 * version write the items of the first arena, then appends its own lines. Both results end without
 * a line break, so whatever is appended has to put one in front of itself.
 */
#include "results/settings_file.h"

#include "results/number_text.h"
#include "workset/arena_layout.h"

namespace velkor {

namespace {
constexpr int kSignificantDigits = 6;
const char* const kNone = "None";
const char* const kLineBreak = "\r\n";

std::string rectText(const cv::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

std::string number(double value) { return formatGeneral(value, kSignificantDigits); }
}  // namespace

std::string settingsFileText(const VideoState& video, const AquariumState& aquarium,
                             const CalibrationState& calibration, const RoiSet& rois,
                             const SettingsChoice& c) {
    std::string out;
    out += "VideoFileName:" + (c.videofile_name ? video.filename_nopath : kNone) + kLineBreak;
    // The movie rectangle has no None form: it is written whatever is chosen, and
    // parseSettingsText refuses a file without it.
    out += "Coord&SizeOfMovie:" + rectText(aquarium.boxarea) + kLineBreak;
    out += "Data:" + (c.date_exp ? c.exp_date : kNone) + kLineBreak;
    out += "Coord&SizeOfAquarium:" + (c.box_area ? rectText(aquarium.aquabox) : kNone) + kLineBreak;
    out += "PlainScaleOfAquarium:" +
           (c.boxarea_real ? c.boxarea_width + "," + c.boxarea_height : std::string(kNone)) + kLineBreak;
    out += "Size&BrightnessOfFish:";
    if (c.fish_size) {
        out += std::to_string(calibration.size_fish) + "," + std::to_string(calibration.max_fish) + "," +
               std::to_string(calibration.min_fish) + "," + number(calibration.ave_fish) + "," +
               std::to_string(calibration.bin_threshold);
    } else {
        out += kNone;
    }
    out += kLineBreak;

    // Choosing ROIs when there are none gives None rather than 0, since readRois refuses a count
    // of 0.
    const bool with_rois = c.roinum_area && !rois.ROIs.empty();
    out += "NumberOfROI:" + (with_rois ? std::to_string(rois.ROIs.size()) : kNone) + kLineBreak;
    out += "Coord&SizeOfROI TagetLine&Angle:";
    if (!with_rois) return out + kNone;
    // The key line ends at its colon and each ROI brings its own break, as in "10,20,30,40,1,90"
    // on a new line. The real size, wall and angle lists are read at the same index and need an
    // entry for each ROI.
    for (std::size_t i = 0; i < rois.ROIs.size(); ++i) {
        out += kLineBreak + rectText(rois.ROI_realsize[i]) + "," + std::to_string(rois.ROI_targetline[i]) +
               "," + number(rois.ROI_targetangle[i]);
    }
    return out;
}

std::string settingsFileText(const VideoState& video, const std::vector<Arena>& arenas, const RoiSet& rois,
                             const SettingsChoice& c) {
    // front() needs at least one arena, so the list must not be empty.
    std::string out = settingsFileText(video, arenas.front().aquarium, arenas.front().calibration, rois, c);
    if (arenas.size() < 2) return out;
    out += kLineBreak + std::string("NumberOfArena:") + std::to_string(arenas.size());
    if (!c.box_area) return out + kLineBreak + "Coord&SizeOfArena:" + kNone;
    for (const Arena& a : arenas)
        out += kLineBreak + std::string("Coord&SizeOfArena:") + rectText(a.aquarium.aquabox) + "," +
               arenaShapeName(a.shape);
    return out;
}

std::string defaultSettingsName(const std::string& filename_nopath) {
    return filename_nopath + "_setting.txt";
}

}  // namespace velkor
