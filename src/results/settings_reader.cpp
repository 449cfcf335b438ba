/*
 * Reads the settings text back into a SettingsContents, checking it strictly and stopping at the
 * first thing that does not fit. The text is split into lines, the eight keys are matched by
 * position, and their values are then read in file order because later ones depend on earlier
 * ones: the frame size bounds the aquarium and the arenas, and ROIs need an aquarium. What follows
 * the keys is divided at the arena count line into ROI lines and arena lines. A refusal is a fresh
 * result with a status, a 1-based line and a reason, so half-read contents do not reach the
 * caller. settingsArenas then turns the arenas read into working ones.
 */
#include "results/settings_reader.h"

#include <charconv>
#include <iterator>

#include "setup/whole_number.h"
#include "workset/arena_layout.h"
#include "workset/input_file.h"

namespace velkor {

namespace {

const char* const kNone = "None";

// The keys in the order Save writes them; the ROI lines follow the last one.
// clang-format off
const char* const kKeys[] = {
    "VideoFileName:",
    "Coord&SizeOfMovie:",
    "Data:",
    "Coord&SizeOfAquarium:",
    "PlainScaleOfAquarium:",
    "Size&BrightnessOfFish:",
    "NumberOfROI:",
    "Coord&SizeOfROI TagetLine&Angle:",
};
// clang-format on
constexpr int kKeyCount = 8;

// Splits at LF and drops one CR before it, so both CR LF and LF files are read. The result holds
// at least one line, an empty one for empty text, which is why the parser may look at lines[0]
// unchecked. Just one empty last line is dropped: a second one stays and is refused later as a
// line that does not belong.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    // A text editor may add a line break after the last value.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// Empty fields are kept, so "1,,2" gives three fields and an empty value gives one. The callers'
// field counts rely on this, and readInt and readDouble then refuse the empty field.
std::vector<std::string> splitFields(const std::string& value) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        fields.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Integers as std::to_string writes them: an optional minus and digits, nothing else.
bool readInt(const std::string& field, int& value) {
    if (field.empty() || field[0] == '+') return false;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be used up: "12a" stops at the a and is refused, as is a number too
    // large for an int.
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// Doubles as formatGeneral writes them, including "nan", "inf" and "-inf".
bool readDouble(const std::string& field, double& value) {
    if (field.empty() || field[0] == '+') return false;
    // from_chars ignores the locale, so the decimal separator is a point on every system, and it
    // takes exponents such as "1e+06".
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// The caller must have checked that fields holds first + count entries; the callers do so earlier
// in the same condition. On failure out may already be partly filled.
bool readInts(const std::vector<std::string>& fields, std::size_t first, std::size_t count, int* out) {
    for (std::size_t i = 0; i < count; ++i)
        if (!readInt(fields[first + i], out[i])) return false;
    return true;
}

SettingsRead refused(SettingsReadStatus status, int line, std::string reason) {
    SettingsRead r;
    r.status = status;
    r.line = line;
    r.reason = std::move(reason);
    return r;
}

SettingsRead malformed(int line, const std::string& reason) {
    return refused(SettingsReadStatus::MalformedLine, line, reason);
}

const char* const kArenaCountKey = "NumberOfArena:";
const char* const kArenaKey = "Coord&SizeOfArena:";

bool insideFrame(const cv::Rect& r, cv::Size frame) {
    // The right and bottom edges may touch the frame: x 600 with width 40 fits a frame 640 wide.
    // The sums are made in long long because x and width come from the file and could overflow an
    // int.
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 &&
           static_cast<long long>(r.x) + r.width <= frame.width &&
           static_cast<long long>(r.y) + r.height <= frame.height;
}

// The ROI lines, lines[kKeyCount] up to end, after the two ROI keys' values.
SettingsRead readRois(const std::vector<std::string>& lines, std::size_t end, const std::string& number,
                      const std::string& roi_key_value, SettingsContents& c) {
    // end is at least kKeyCount, as the caller starts its search there, so this cannot wrap below
    // zero.
    const std::size_t roi_lines = end - kKeyCount;
    // With None as the count, the last key must say None too and no line may follow. The empty
    // result returned here counts as success.
    if (number == kNone) {
        if (roi_key_value != kNone) return malformed(8, "ROIs listed after NumberOfROI:None");
        if (roi_lines > 0) return malformed(kKeyCount + 1, "nothing may follow the last key");
        return {};
    }
    int count = 0;
    if (!readInt(number, count) || count <= 0) return malformed(7, "the number of ROIs must be above 0");
    if (!roi_key_value.empty()) return malformed(8, "the ROI key must end its line");
    if (!c.aquarium) return malformed(7, "ROIs need the aquarium rectangle they are measured from");
    if (roi_lines != static_cast<std::size_t>(count))
        return malformed(
            kKeyCount + 1 + static_cast<int>(std::min(roi_lines, static_cast<std::size_t>(count))),
            std::to_string(count) + " ROI lines expected, " + std::to_string(roi_lines) + " found");
    for (std::size_t i = kKeyCount; i < end; ++i) {
        const int line = static_cast<int>(i) + 1;
        const std::vector<std::string> f = splitFields(lines[i]);
        int r[5] = {};
        SettingsRoi roi;
        if (f.size() != 6 || !readInts(f, 0, 5, r) || !readDouble(f[5], roi.targetangle))
            return malformed(line, "an ROI must be x,y,width,height,wall,angle");
        // Only the extent is checked: x and y may be negative, and the rectangle is not compared
        // with the frame, which is in pixels while this is a real size.
        if (r[2] <= 0 || r[3] <= 0) return malformed(line, "the ROI has no extent");
        if (r[4] < 1 || r[4] > 4) return malformed(line, "the wall must be 1 to 4");
        roi.realsize = cv::Rect(r[0], r[1], r[2], r[3]);
        roi.targetline = r[4];
        c.rois.push_back(roi);
    }
    return {};
}

// "NumberOfArena:N" at lines[first], then N arena lines or one "None"; nothing when first is the end.
SettingsRead readArenas(const std::vector<std::string>& lines, std::size_t first, SettingsContents& c) {
    if (first == lines.size()) return {};
    const int count_line = static_cast<int>(first) + 1;
    int count = 0;
    // The caller stopped at this line because it begins with the count key, so cutting the key off
    // is in range. A count of 1 is refused because a single arena is written without these lines.
    if (!readInt(lines[first].substr(std::string(kArenaCountKey).size()), count) || count < 2)
        return malformed(count_line, "the number of arenas must be 2 or more");
    const std::size_t arena_lines = lines.size() - first - 1;
    // Keys are checked before the number of lines, so a foreign line at the end is reported as a
    // wrong key and not as a wrong count.
    for (std::size_t i = first + 1; i < lines.size(); ++i)
        if (lines[i].rfind(kArenaKey, 0) != 0)
            return malformed(static_cast<int>(i) + 1, std::string("expected the key ") + kArenaKey);
    // Set before the None case returns, so that arena_count can be 2 or more while arenas stays
    // empty: the file told how many there were but not where.
    c.arena_count = count;
    if (arena_lines == 1 && lines[first + 1] == std::string(kArenaKey) + kNone) return {};
    if (arena_lines != static_cast<std::size_t>(count))
        return malformed(
            count_line + 1 + static_cast<int>(std::min(arena_lines, static_cast<std::size_t>(count))),
            std::to_string(count) + " arena lines expected, " + std::to_string(arena_lines) + " found");
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        const std::vector<std::string> f = splitFields(lines[i].substr(std::string(kArenaKey).size()));
        int r[4] = {};
        SettingsArena arena;
        if (f.size() != 5 || !readInts(f, 0, 4, r) || !parseArenaShape(f[4], arena.shape))
            return malformed(line, "an arena must be x,y,width,height,rect or circle");
        arena.rect = cv::Rect(r[0], r[1], r[2], r[3]);
        if (!insideFrame(arena.rect, c.frame_size))
            return malformed(line, "the arena does not lie inside the frame");
        c.arenas.push_back(arena);
    }
    return {};
}

}  // namespace

const char* toString(SettingsReadStatus status) {
    switch (status) {
    case SettingsReadStatus::Read: return "read";
    case SettingsReadStatus::CannotOpen: return "cannot be read";
    case SettingsReadStatus::NotSettingsFile: return "not a settings file";
    case SettingsReadStatus::MalformedLine: return "malformed line";
    case SettingsReadStatus::OtherFrameSize: return "made for another frame size";
    }
    return "unknown";
}

std::string SettingsRead::message() const {
    if (line > 0) return "line " + std::to_string(line) + ": " + reason;
    return reason;
}

SettingsRead parseSettingsText(const std::string& text, cv::Size frame) {
    const std::vector<std::string> lines = splitLines(text);
    // rfind from position 0 can match only at the start of the line, which makes it a prefix test.
    // This check comes first so that some other text file is reported as not a settings file
    // rather than as a damaged one.
    if (lines[0].rfind(kKeys[0], 0) != 0)
        return refused(SettingsReadStatus::NotSettingsFile, 1,
                       std::string("the first line does not begin with ") + kKeys[0]);
    if (lines.size() < kKeyCount)
        return malformed(static_cast<int>(lines.size()) + 1,
                         std::string("the line ") + kKeys[lines.size()] + " is missing");
    std::string values[kKeyCount];
    for (int i = 0; i < kKeyCount; ++i) {
        const std::string key = kKeys[i];
        if (lines[static_cast<std::size_t>(i)].rfind(key, 0) != 0)
            return malformed(i + 1, "expected the key " + key);
        values[i] = lines[static_cast<std::size_t>(i)].substr(key.size());
    }

    SettingsRead read;
    SettingsContents& c = read.contents;
    if (values[0] != kNone) c.video_file_name = values[0];

    {
        // This item is required: None splits into one field and is refused. An empty frame
        // argument skips the comparison with the video, so a file can be read without knowing the
        // video's size.
        const std::vector<std::string> f = splitFields(values[1]);
        int r[4] = {};
        if (f.size() != 4 || !readInts(f, 0, 4, r) || r[0] != 0 || r[1] != 0 || r[2] <= 0 || r[3] <= 0)
            return malformed(2, "the frame must be written 0,0,width,height");
        c.frame_size = cv::Size(r[2], r[3]);
        if (!frame.empty() && frame != c.frame_size)
            return refused(SettingsReadStatus::OtherFrameSize, 2,
                           "made for " + std::to_string(r[2]) + "x" + std::to_string(r[3]) +
                               " frames, the video has " + std::to_string(frame.width) + "x" +
                               std::to_string(frame.height));
    }

    if (values[2] != kNone) c.exp_date = values[2];

    if (values[3] != kNone) {
        const std::vector<std::string> f = splitFields(values[3]);
        int r[4] = {};
        if (f.size() != 4 || !readInts(f, 0, 4, r))
            return malformed(4, "the aquarium must be four whole numbers x,y,width,height");
        const cv::Rect box(r[0], r[1], r[2], r[3]);
        if (!insideFrame(box, c.frame_size))
            return malformed(4, "the aquarium does not lie inside the frame");
        c.aquarium = box;
    }

    if (values[4] != kNone) {
        const std::vector<std::string> f = splitFields(values[4]);
        if (f.size() != 2) return malformed(5, "the real size must be width,height");
        // The numbers are parsed only to check them; the contents keep the two texts as they stand
        // in the file.
        for (const std::string& mm : f) {
            const std::optional<int> v = parseWholeNumber(mm);
            if (!v || *v <= 0) return malformed(5, "the real size must be whole millimetres above 0");
        }
        c.real_width = f[0];
        c.real_height = f[1];
    }

    if (values[5] != kNone) {
        const std::vector<std::string> f = splitFields(values[5]);
        SettingsFish fish;
        int first[3] = {};
        if (f.size() != 5 || !readInts(f, 0, 3, first) || !readDouble(f[3], fish.ave_fish) ||
            !readInt(f[4], fish.bin_threshold))
            return malformed(6, "the fish line must be size,max,min,mean,threshold");
        // The order is size, max, min as Save writes it, not min before max. The two limits are
        // not compared with each other, and a size of 0 is accepted.
        fish.size_fish = first[0];
        fish.max_fish = first[1];
        fish.min_fish = first[2];
        if (fish.size_fish < 0) return malformed(6, "the fish size is negative");
        if (fish.bin_threshold < 0 || fish.bin_threshold > 255)
            return malformed(6, "the threshold lies outside 0 to 255");
        c.fish = fish;
    }

    // The arena items, when there are several arenas, follow the ROI lines.
    std::size_t end_of_rois = kKeyCount;
    while (end_of_rois < lines.size() && lines[end_of_rois].rfind(kArenaCountKey, 0) != 0) ++end_of_rois;
    // With two ROIs end_of_rois is 10, the index of the arena count line; without that line it is
    // lines.size(), and everything after the keys is taken as ROIs. The ROIs are read first, so a
    // fault in them is reported before one in the arenas.
    if (SettingsRead r = readRois(lines, end_of_rois, values[6], values[7], c); !r.ok()) return r;
    if (SettingsRead r = readArenas(lines, end_of_rois, c); !r.ok()) return r;
    return read;
}

// Each arena starts as a copy of like and gets its own rectangle and shape, so everything else,
// calibration included, comes from like. The result is empty when the file lists no arena
// rectangles, as for a single arena or None; a caller must not take that as a list with a first
// element.
std::vector<Arena> settingsArenas(const SettingsContents& contents, const Arena& like) {
    std::vector<Arena> arenas;
    for (const SettingsArena& a : contents.arenas) {
        Arena arena = like;
        arena.aquarium.aquabox = a.rect;
        arena.aquarium.box_area_set = true;
        arena.shape = a.shape;
        arenas.push_back(arena);
    }
    return arenas;
}

SettingsRead readSettingsFile(const std::string& path, cv::Size frame) {
    // Far above what a plate of 64 x 64 wells with many ROIs takes.
    constexpr std::uintmax_t kLargestSettingsFile = 4u << 20;
    std::string text;
    if (const InputFileCheck read = readTextFile(path, kLargestSettingsFile, text); !read.ok())
        return refused(SettingsReadStatus::CannotOpen, 0, read.message(""));
    return parseSettingsText(text, frame);
}

}  // namespace velkor
