#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/tracking_session.h"

namespace velkor {

// The fish-size line: max_fish comes before min_fish, as Save writes it.
struct SettingsFish {
    int size_fish = 0;
    int max_fish = 0;
    int min_fish = 0;
    double ave_fish = 0.0;
    int bin_threshold = 0;
};

struct SettingsRoi {
    cv::Rect realsize;  // millimetres from the aquarium's top-left corner
    int targetline = 1;
    double targetangle = 30.0;
};

// An arena line of a file with several arenas.
struct SettingsArena {
    cv::Rect rect;  // video pixels
    ArenaShape shape = ArenaShape::Rectangle;
    bool operator==(const SettingsArena&) const = default;
};

// What a settings file holds; an item written as "None" stays empty. Texts are kept as written so
// that saving them again gives the same bytes.
struct SettingsContents {
    std::optional<std::string> video_file_name;
    cv::Size frame_size;
    std::optional<std::string> exp_date;
    std::optional<cv::Rect> aquarium;
    std::optional<std::string> real_width, real_height;  // whole millimetres, as typed
    std::optional<SettingsFish> fish;
    std::vector<SettingsRoi> rois;      // empty when the ROI items are "None"
    int arena_count = 1;                // files without the arena items hold one arena
    std::vector<SettingsArena> arenas;  // empty for one arena and when the arena lines are "None"
};

// The file's arenas, each a copy of like (its real size, calibration and results) with the
// rectangle and shape the file gives; empty when the file lists none.
std::vector<Arena> settingsArenas(const SettingsContents& contents, const Arena& like);

enum class SettingsReadStatus {
    Read,
    CannotOpen,       // the file could not be read at all
    NotSettingsFile,  // it does not begin like a settings file
    MalformedLine,    // a key is missing or out of order, or a value cannot be read
    OtherFrameSize,   // made for a video of another frame size
};

const char* toString(SettingsReadStatus status);

// All or nothing: contents is meaningful only when status is Read. line is the 1-based line the
// refusal is about (0 when it is about the whole file); reason says what is wrong, in English.
struct SettingsRead {
    SettingsReadStatus status = SettingsReadStatus::Read;
    int line = 0;
    std::string reason;
    SettingsContents contents;

    bool ok() const { return status == SettingsReadStatus::Read; }
    // "line 6: ..." or the reason alone, in English.
    std::string message() const;
};

// Reads the text Save writes, with CR LF or LF line breaks (a final line break is tolerated).
// frame, when not empty, must equal the movie line's size.
SettingsRead parseSettingsText(const std::string& text, cv::Size frame = {});
SettingsRead readSettingsFile(const std::string& path, cv::Size frame = {});

}  // namespace velkor
