#pragma once

#include <string>
#include <vector>

#include "workset/tracking_session.h"

namespace velkor {

// What the window reads from the settings group when Save is pressed: the six governing check
// boxes and the texts of the date box and the two real-size boxes, as they stand.
struct SettingsChoice {
    bool videofile_name = true;  // cb_videofile_name
    bool date_exp = true;        // cb_date_exp
    bool box_area = true;        // cb_box_area
    bool boxarea_real = true;    // cb_boxarea_real
    bool fish_size = true;       // cb_fish_size
    bool roinum_area = true;     // cb_roinum_area
    std::string exp_date;        // tb_exp_date
    std::string boxarea_width;   // textBox_boxarea_width
    std::string boxarea_height;  // textBox_boxarea_height
};

// The eight keyed items in their fixed order, "None" for an unchosen item, CR LF between lines
// and no line break after the last value.
std::string settingsFileText(const VideoState& video, const AquariumState& aquarium,
                             const CalibrationState& calibration, const RoiSet& rois,
                             const SettingsChoice& choice);

// The same items for the first arena, and with more than one arena "NumberOfArena:N" and one
// "Coord&SizeOfArena:x,y,width,height,rect|circle" line per arena after them. The arena lines are
// governed by cb_box_area like the aquarium line: one "Coord&SizeOfArena:None" when unchosen. A
// single arena writes exactly the eight items.
std::string settingsFileText(const VideoState& video, const std::vector<Arena>& arenas, const RoiSet& rois,
                             const SettingsChoice& choice);

// "<video file name with extension>_setting.txt".
std::string defaultSettingsName(const std::string& filename_nopath);

}  // namespace velkor
