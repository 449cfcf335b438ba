#include "results/settings_file.h"

#include "results/number_text.h"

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

std::string settingsFileText(const TrackingSession& s, const SettingsChoice& c) {
    std::string out;
    out += "VideoFileName:" + (c.videofile_name ? s.filename_nopath : kNone) + kLineBreak;
    out += "Coord&SizeOfMovie:" + rectText(s.boxarea) + kLineBreak;
    out += "Data:" + (c.date_exp ? c.exp_date : kNone) + kLineBreak;
    out += "Coord&SizeOfAquarium:" + (c.box_area ? rectText(s.aquabox) : kNone) + kLineBreak;
    out += "PlainScaleOfAquarium:" +
           (c.boxarea_real ? c.boxarea_width + "," + c.boxarea_height : std::string(kNone)) + kLineBreak;
    out += "Size&BrightnessOfFish:";
    if (c.fish_size) {
        out += std::to_string(s.size_fish) + "," + std::to_string(s.max_fish) + "," +
               std::to_string(s.min_fish) + "," + number(s.ave_fish) + "," + std::to_string(s.bin_threshold);
    } else {
        out += kNone;
    }
    out += kLineBreak;

    const bool with_rois = c.roinum_area && !s.ROIs.empty();
    out += "NumberOfROI:" + (with_rois ? std::to_string(s.ROIs.size()) : kNone) + kLineBreak;
    out += "Coord&SizeOfROI TagetLine&Angle:";
    if (!with_rois) return out + kNone;
    for (std::size_t i = 0; i < s.ROIs.size(); ++i) {
        out += kLineBreak + rectText(s.ROI_realsize[i]) + "," + std::to_string(s.ROI_targetline[i]) + "," +
               number(s.ROI_targetangle[i]);
    }
    return out;
}

std::string defaultSettingsName(const std::string& filename_nopath) {
    return filename_nopath + "_setting.txt";
}

}  // namespace velkor
