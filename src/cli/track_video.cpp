/*
 * Takes one video, or a folder of image frames, from an opened source to a finished set of result
 * files. trackVideo opens the source and trackSource runs the rest on one TrackingSession:
 * settings and arenas, background, calibration, tracking, export. Each step reads what earlier
 * ones left in the session, so their order matters. A step that fails returns an Outcome that ends
 * the run. outputsFor works out the paths beforehand. Results are gathered in memory as OutputFile
 * entries and written together at the end, so a run that fails or is cancelled before then leaves
 * no result files.
 */
#include "cli/track_video.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "analysis/arena_analysis.h"
#include "analysis/bouts.h"
#include "analysis/run_analysis.h"
#include "calibration/auto_threshold.h"
#include "calibration/plate_calibration.h"
#include "calibration/size_calibration.h"
#include "cli/analysis_outputs.h"
#include "cli/output_plan.h"
#include "results/atomic_file.h"
#include "results/pose_files.h"
#include "results/result_export.h"
#include "results/roi_analysis.h"
#include "setup/auto_background.h"
#include "setup/background_model.h"
#include "setup/millimetre_scale.h"
#include "setup/well_detection.h"
#include "setup/whole_number.h"
#include "tracking/held_fish.h"
#include "tracking/tracking.h"
#include "workset/arena_layout.h"
#include "workset/file_names.h"
#include "workset/tracking_session.h"
#include "workset/image_folder_source.h"
#include "workset/video_source.h"

namespace velkor::cli {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or unreadable path count as "not a folder" instead of
// throwing.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// name must be a bare file name: the path operator drops the folder when its right side is an
// absolute path.
std::string joined(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// Compares by text alone, without touching the disk, so it works for folders that do not exist yet
// but does not see through symbolic links. Joining an empty name gives both sides a trailing
// separator, which makes "out", "out/" and "./out" equal; an empty name counts as the current
// folder.
bool sameFolder(const std::string& a, const std::string& b) {
    return (fs::path(a.empty() ? "." : a).lexically_normal() / "") ==
           (fs::path(b.empty() ? "." : b).lexically_normal() / "");
}

// Whether folder is there or can be made: the nearest part of it that exists must be a folder
// the user may write in. It is made only when the files are written, so a failed run leaves none.
Outcome folderCanBeMade(const std::string& folder) {
    // outputsFor leaves the folder empty when the options do not ask for several arenas; then
    // there is nothing to make.
    if (folder.empty()) return {};
    std::error_code ec;
    // Made absolute so that the climb to the parents ends at the root. For /data/a/b with only
    // /data on disk, part goes from /data/a/b to /data/a to /data, and /data is what gets checked.
    fs::path part = fs::absolute(folder, ec).lexically_normal();
    while (!fs::exists(part, ec) && part.has_relative_path()) part = part.parent_path();
    int error = 0;
    // An existing part that is a plain file blocks the path. The access check is for a parent in
    // which something must be created, which takes both write and search permission; a folder that
    // already exists in full skips it here, and folderWritable checks it for each file.
    if (!fs::is_directory(part, ec))
        error = ENOTDIR;
    else if (!sameFolder(part.string(), fs::absolute(folder, ec).string()) &&
             ::access(part.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != 0)
        return failed(Failure::Output, "cannot make the folder " + folder + ": " + std::strerror(error));
    return {};
}

// made: a folder that is made when the files are written, so need not exist yet.
Outcome folderWritable(const std::string& file, const std::string& made) {
    // The checks go from the folder to the file, so the message names the first obstacle met.
    fs::path folder = fs::path(file).parent_path();
    // A bare file name has an empty parent path, which would fail the folder test; it means the
    // current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // folderCanBeMade has already checked this folder, and trackSource creates it just before
    // writing. Once the folder exists, the ordinary checks below apply to it as well.
    if (!made.empty() && sameFolder(folder.string(), made) && !fs::exists(folder, ec)) return {};
    if (!fs::is_directory(folder, ec))
        return failed(Failure::Output,
                      "cannot write " + file + ": folder " + folder.string() + " does not exist");
    if (::access(folder.c_str(), W_OK) != 0)
        return failed(Failure::Output,
                      "cannot write " + file + ": folder " + folder.string() + " is not writable");
    // A folder bearing the file's own name would otherwise only show up as an error after the
    // whole video had been tracked.
    if (isFolder(file)) return failed(Failure::Output, "cannot write " + file + ": it is a folder");
    return {};
}

// Activity bins shorter than a frame would be mostly empty, and the finest of them so many that
// memory runs out.
Outcome checkActivityBins(const TrackOptions& o, const VideoState& v, const std::string& video) {
    // bin_s times fps is the number of frames in a bin. At 25 fps a bin of 0.01 s holds 0.25
    // frames and is refused, while 0.05 s holds 1.25 and passes. Without measures, or without
    // several arenas, the bins are not checked.
    const double fps = analysisFps(v);
    if (o.measures.empty() || !severalArenas(o) || o.bin_s * fps >= 1.0) return {};
    char text[96];
    std::snprintf(text, sizeof text, "--bin %g is shorter than one frame of ", o.bin_s);
    char rate[48];
    std::snprintf(rate, sizeof rate, " (%g fps)", fps);
    return failed(Failure::Input, text + video + rate);
}

// Width first, as in "640x480", for the error messages.
std::string size(const cv::Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// Progress on stderr while a terminal watches: a bar, frames per second and time left.
class ProgressBar {
public:
    // At least one frame, so that an empty range does not give a total of zero.
    ProgressBar(bool enabled, int frames) : enabled_(enabled), frames_(std::max(frames, 1)) {}
    // The bar leaves the cursor on its own line, so the newline keeps the next message from
    // running into it. A bar that was not drawn leaves no blank line.
    ~ProgressBar() {
        if (enabled_ && drawn_) std::fprintf(stderr, "\n");
    }
    // Called once per tracked frame: the count of calls, not the percentage, gives the speed and
    // the time left.
    void frame(int percent) {
        ++done_;
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms so that the terminal does not slow the tracking down. The
        // first call and those from the last expected frame on are drawn regardless, so the bar
        // does not stop short of its final state.
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done_ < frames_) return;
        last_ = now;
        drawn_ = true;
        const double secs = std::chrono::duration<double>(now - start_).count();
        const double fps = secs > 0 ? done_ / secs : 0.0;
        // Seconds left at the average speed since the start: 600 frames to go at 40 fps give 15,
        // shown as 0:15. The guards avoid dividing by a zero speed and showing negative time when
        // more frames arrive than were expected.
        const int left = fps > 0 ? static_cast<int>(std::lround(std::max(0, frames_ - done_) / fps)) : 0;
        // Thirty characters stand for 100 %, so 50 % fills 15. The clamp matters because a
        // negative count would turn into a huge string length.
        const int filled = std::clamp(percent, 0, 100) * 30 / 100;
        // The carriage return draws over the previous bar; the fixed field widths keep older,
        // longer text from showing through.
        std::fprintf(stderr, "\r[%-30s] %3d%%  %7.1f fps  %d:%02d left ", std::string(filled, '#').c_str(),
                     percent, fps, left / 60, left % 60);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    int frames_;
    int done_ = 0;
    bool drawn_ = false;
    // The clock starts when the bar is constructed, so build it right before tracking or the speed
    // comes out too low.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // Holds a real time only once drawn_ is true, which is why frame() tests drawn_ before reading
    // it.
    std::chrono::steady_clock::time_point last_;
};

// Why the frames from first on do not read, where their source can tell: the first of the next
// few that does not, as "; f/img_2.png is 80x60, not ...", else nothing.
std::string unreadableFrames(const FrameSource& source, int first) {
    // Only a folder of images can name the frame at fault; for other sources the caller's message
    // stands without a reason.
    const auto* folder = dynamic_cast<const ImageFolderSource*>(&source);
    if (!folder) return "";
    // Bounds the search, since a long folder would otherwise be gone through to its end just to
    // word an error message.
    constexpr int kFramesLookedAt = 50;
    // A negative first comes from a background frame number below zero; the loop then begins at
    // frame 0.
    for (int i = std::max(first, 0); i < source.frameCount() && i < first + kFramesLookedAt; ++i)
        if (const std::string why = folder->frameProblem(i); !why.empty()) return ": " + why;
    return "";
}

// Fills s.background from the first source that applies: a given image, an automatic build from
// many frames when no frame numbers are given, or the frames named in the options. It needs the
// video opened in s, and must run before wells are looked for or the fish size is measured, as
// both read bcgdImg.
Outcome prepareBackground(TrackingSession& s, const TrackOptions& o, const std::string& name,
                          const std::atomic<bool>& cancel) {
    if (!o.background_png.empty()) {
        cv::Mat bg = cv::imread(o.background_png, cv::IMREAD_GRAYSCALE);
        if (bg.empty()) return failed(Failure::Input, "cannot read background image " + o.background_png);
        // The background is compared with each frame pixel by pixel, so another size cannot be
        // used, not even a scaled one.
        if (bg.size() != cv::Size(s.video.width0, s.video.height0))
            return failed(Failure::Input, "background image " + o.background_png + " is " + size(bg.size()) +
                                              ", the video's frames are " +
                                              size(cv::Size(s.video.width0, s.video.height0)));
        s.background.bcgdImg = bg;
        s.background.background_set = true;
        return {};
    }
    if (o.background_frames.empty()) {
        // Sampling begins at the start frame, so frames the user chose to skip, such as a hand in
        // the picture, do not get into the background.
        AutoBackgroundOptions options;
        options.first = o.start;
        options.fish = o.fish;
        AutoBackgroundResult built = autoBackground(*s.video.cap, options, cancel, nullptr);
        // Told apart from a failed build, so that a cancelled run is not reported as an unreadable
        // video.
        if (built.status == AutoBackgroundStatus::Cancelled) return interrupted(s.video.strfilename);
        if (built.status != AutoBackgroundStatus::Built ||
            built.background.size() != cv::Size(s.video.width0, s.video.height0))
            return failed(Failure::Input, "cannot build the background from frames " +
                                              std::to_string(o.start) + "-" +
                                              std::to_string(s.video.num_frames - 1) + " of the video" +
                                              unreadableFrames(*s.video.cap, o.start));
        s.background.bcgdImg = built.background;
        s.background.background_set = true;
        if (!o.quiet)
            std::printf("%s: background: %s\n", name.c_str(), describeAutoBackground(built).c_str());
        // A fish the background holds may be missed wherever it lies: said even when quiet.
        if (!built.held.empty())
            std::fprintf(stderr, "velkor-track: %s: warning: %s\n", name.c_str(),
                         describeHeldPlaces(built).c_str());
        return {};
    }
    const std::vector<int>& frames = o.background_frames;
    // The three frames go into separate slots, which createBackground then combines into the
    // background.
    cv::Mat* slots[] = {&s.background.bcgd1st, &s.background.bcgd2nd, &s.background.bcgd3rd};
    // Reads frames[0] to frames[2], so the list must hold at least three numbers once it is not
    // empty. The range test comes before fetchFrame, so a number outside the video does not reach
    // the source.
    for (int k = 0; k < 3; ++k) {
        cv::Mat frame;
        if (frames[k] < 0 || frames[k] >= s.video.num_frames ||
            !s.video.cap->fetchFrame(frames[k], frame).ok())
            return failed(Failure::Input, "cannot read background frame " + std::to_string(frames[k]) +
                                              " (the video has " + std::to_string(s.video.num_frames) +
                                              " frames)" + unreadableFrames(*s.video.cap, frames[k]));
        toGrey(frame, *slots[k]);
    }
    // The flags are set only after all three frames were read; createBackground runs on the
    // complete set and fails when the frames differ in size.
    s.background.bcgd1st_set = s.background.bcgd2nd_set = s.background.bcgd3rd_set = true;
    if (createBackground(s.background) != BackgroundStatus::Built)
        return failed(Failure::Input, "cannot build the background from frames of unequal size");
    return {};
}

// A larva that never moved while the background was sampled is part of it: found on its well's
// floor, it is painted out before the wells are calibrated, so that its well measures it.
void restoreHeldLarvae(TrackingSession& s, const TrackOptions& o, const std::string& name) {
    // Applies only to plates of four or more arenas; with fewer the background stays as it was
    // built.
    if (s.arenas.size() < 4) return;
    std::vector<cv::Rect> wells;
    for (const Arena& arena : s.arenas) wells.push_back(arena.aquarium.aquabox);
    // Works on a copy, so the session's background changes only when a held fish was in fact
    // found.
    cv::Mat background = s.background.bcgdImg.clone();
    // A bright fish on a dark floor is turned into a dark one on a bright floor, so one search
    // serves both; in 8 bits a level of 200 becomes 55. The result is inverted back below before
    // it is stored.
    if (o.fish == FishContrast::Bright) background = ~background;
    const std::vector<HeldFish> held = restoreHeldFish(background, wells, std::vector<int>(wells.size(), 0));
    if (held.empty()) return;
    s.background.bcgdImg = o.fish == FishContrast::Bright ? cv::Mat(~background) : background;
    if (o.quiet) return;
    std::string list;
    // Wells are counted from 0 inside and from 1 in messages: wells 0 and 4 are listed as "1, 5".
    for (const HeldFish& h : held) list += (list.empty() ? "" : ", ") + std::to_string(h.well + 1);
    std::printf(
        "%s: a larva that never moves found on the floor of arena%s %s, taken out of the background\n",
        name.c_str(), held.size() > 1 ? "s" : "", list.c_str());
}

// The fish size and the threshold that tells the fish from noise. Unless a threshold is given,
// it is chosen on the calibration frame, also when the size is given, since the search drops a
// region that hardly differs from the background by more than it.
Outcome prepareFishSize(TrackingSession& s, const TrackOptions& o, const std::string& name) {
    // A settings file's calibration fills in what the options leave open; a threshold given
    // alone is measured anew rather than paired with the file's size.
    const std::optional<SettingsFish>& saved =
        o.settings_contents ? o.settings_contents->fish : std::optional<SettingsFish>();
    if (saved && (o.fish_size || !o.threshold)) {
        for (Arena& arena : s.arenas) {
            arena.calibration.size_fish = o.fish_size.value_or(saved->size_fish);
            arena.calibration.bin_threshold = saved->bin_threshold;
            arena.calibration.min_fish = saved->min_fish;
            arena.calibration.max_fish = saved->max_fish;
            arena.calibration.ave_fish = saved->ave_fish;
        }
        if (!o.quiet)
            std::printf("%s: fish size %d pixels (%s), threshold %d (settings file)\n", name.c_str(),
                        s.arena().calibration.size_fish, o.fish_size ? "given" : "settings file",
                        s.arena().calibration.bin_threshold);
        return {};
    }
    // Without a calibration frame the first tracked frame serves, so the fish must be visible
    // there.
    const int f = o.calibration_frame.value_or(o.start);
    cv::Mat frame, grey, diff, binary;
    if (f >= s.video.num_frames || !s.video.cap->fetchFrame(f, frame).ok())
        return failed(Failure::Input, "cannot read calibration frame " + std::to_string(f) +
                                          " (the video has " + std::to_string(s.video.num_frames) +
                                          " frames)" + unreadableFrames(*s.video.cap, f));
    toGrey(frame, grey);
    // Only the status counts here: a threshold of 0 is enough to learn whether background and
    // frame have the same size. calibrateArenas below gets the grey frame itself, not these
    // preview images.
    if (binaryPreview(grey, s.background.bcgdImg, s.arena().aquarium.aquabox, 0, diff, binary) !=
        PreviewStatus::Made)
        return failed(Failure::Input, "the background does not have the frame size");
    const bool automatic = !o.threshold;
    const bool several = s.arenas.size() > 1;
    // Calibrates the arenas in s.arenas in place; the returned value sums up the plate: which
    // sizes are implausible, the median size, and whether any fish was seen.
    const PlateCalibration plate =
        calibrateArenas(grey, s.background.bcgdImg, s.arenas, o.threshold, o.fish_size);
    const Arena& first = s.arena();
    // Said once it is known which sizes stand.
    for (int n : plate.implausible) {
        // The entries of implausible are arena indices from 0. Such an arena only causes a warning
        // and the run goes on with its size.
        const Arena& arena = s.arenas[static_cast<std::size_t>(n)];
        const cv::Rect& box = arena.aquarium.aquabox;
        // countedSize reads diff inside this arena's box, so diff must be made again for each
        // arena before the message is put together.
        binaryPreview(grey, s.background.bcgdImg, box, arena.calibration.bin_threshold, diff, binary);
        std::fprintf(stderr,
                     "%s: warning: fish size %d pixels at threshold %d cannot be one fish (%s %d pixels, "
                     "largest region %d); check the background or give --threshold or --fish-size\n",
                     name.c_str(), arena.calibration.size_fish, arena.calibration.bin_threshold,
                     several ? "arena" : "aquarium", box.area(),
                     countedSize(diff, box, arena.calibration.bin_threshold).largest_region);
    }
    if (o.fish_size) {
        if (!o.quiet)
            std::printf("%s: fish size %d pixels (given), threshold %d (automatic) on frame %d%s\n",
                        name.c_str(), first.calibration.size_fish, first.calibration.bin_threshold, f,
                        several ? " in the first arena" : "");
        return {};
    }
    // Reached only when the size was measured. Without a single fish there is no size to track
    // with, so the run stops; one arena with a fish is enough to go on, and arenas that stay empty
    // are reported after tracking.
    if (!plate.any_fish)
        return failed(Failure::Input, "no pixel of calibration frame " + std::to_string(f) +
                                          " differs from the background by more than " +
                                          std::to_string(first.calibration.bin_threshold) + " (fish size 0)");
    if (o.quiet) return {};
    if (several)
        std::printf("%s: %zu arenas calibrated on frame %d (%s thresholds), median fish size %d pixels\n",
                    name.c_str(), s.arenas.size(), f, automatic ? "automatic" : "given", plate.median_size);
    else
        std::printf("%s: threshold %d (%s) on frame %d, fish size %d pixels\n", name.c_str(),
                    first.calibration.bin_threshold, automatic ? "automatic" : "given", f,
                    first.calibration.size_fish);
    return {};
}

// The arenas of --grid (cells of the aquarium) or --arenas, each with the aquarium's real size and
// the shape asked for; one arena (the aquarium) without either.
Outcome placeArenas(TrackingSession& s, const TrackOptions& o) {
    // Copied rather than referenced, because s.arenas is replaced further down.
    const cv::Rect outer = s.arena().aquarium.aquabox;
    // cells and shapes run in parallel, one shape per cell, and must be changed together.
    std::vector<cv::Rect> cells = o.arena_rects;
    std::vector<ArenaShape> shapes(cells.size(), o.arena_shape);
    // The settings file's arenas count only when the options name none. A single saved arena is
    // left out, as it amounts to the aquarium.
    if (cells.empty() && !o.grid && o.settings_contents && o.settings_contents->arenas.size() > 1)
        for (const SettingsArena& arena : o.settings_contents->arenas) {
            cells.push_back(arena.rect);
            shapes.push_back(arena.shape);
        }
    // A grid takes the place of whatever cells were collected above, and divides the aquarium, so
    // the aquarium must have its final position by now.
    if (o.grid) {
        cells = gridCells(outer, o.grid->first, o.grid->second);
        if (cells.empty())
            return failed(Failure::Input, "a grid of " + std::to_string(o.grid->first) + "x" +
                                              std::to_string(o.grid->second) + " cells does not fit the " +
                                              size(outer.size()) + " aquarium of " + s.video.strfilename);
        shapes.assign(cells.size(), o.arena_shape);
    }
    // A plain rectangular aquarium is already the session's one arena, so nothing needs replacing.
    if (cells.empty() && o.arena_shape == ArenaShape::Rectangle) return {};
    // One arena that is not a rectangle still has to be built anew, since its shape differs from
    // the session's.
    if (cells.empty()) {
        cells = {outer};
        shapes = {o.arena_shape};
    }
    const cv::Rect frame(0, 0, s.video.width0, s.video.height0);
    // A cell cut by the frame's edge changes when intersected with the frame. In a 640x480 frame
    // the cell 600,0,100,100 shrinks to 600,0,40,100, differs from itself and is refused.
    for (std::size_t n = 0; n < cells.size(); ++n)
        if ((cells[n] & frame) != cells[n])
            return failed(Failure::Input, "arena " + std::to_string(n + 1) + " (" +
                                              std::to_string(cells[n].x) + "," + std::to_string(cells[n].y) +
                                              "," + std::to_string(cells[n].width) + "," +
                                              std::to_string(cells[n].height) + ") lies outside the " +
                                              size(frame.size()) + " frame of " + s.video.strfilename);
    s.arenas = arenasFor(cells, o.arena_shape, s.arena(), s.video.num_frames);
    // arenasFor takes one shape for all cells, while arenas from a settings file may each have
    // their own.
    for (std::size_t n = 0; n < cells.size(); ++n) s.arenas[n].shape = shapes[n];
    return {};
}

// The wells found on the background become the arenas, numbered row by row: --grid tells the
// plate's rows and columns, the aquarium given (as an option or in the settings file) where it lies.
Outcome placeWells(TrackingSession& s, const TrackOptions& o, const std::string& name) {
    WellHint hint;
    if (o.grid) {
        hint.rows = o.grid->first;
        hint.cols = o.grid->second;
    }
    // The search is narrowed only to an aquarium the user chose; otherwise the detection gets no
    // such hint.
    if (o.aquarium || (o.settings_contents && o.settings_contents->aquarium))
        hint.within = s.arena().aquarium.aquabox;
    const FoundWells found = detectWells(s.background.bcgdImg, hint);
    if (found.status != WellDetection::Found || found.wells.empty())
        return failed(Failure::Input, "no clean set of wells found in " + s.video.strfilename + ": " +
                                          (found.detail.empty() ? "no wells" : found.detail));
    // A well the grid placed at the frame's edge keeps the part of it the camera sees.
    const cv::Rect frame(0, 0, s.video.width0, s.video.height0);
    std::vector<cv::Rect> cells;
    for (const cv::Rect& well : found.wells) {
        // Unlike the cells in placeArenas, a well over the edge is cut rather than refused: x -5
        // with width 50 becomes x 0 with width 45. Only a well with nothing left inside the frame
        // ends the run.
        cells.push_back(well & frame);
        if (cells.back().empty())
            return failed(Failure::Input, "no clean set of wells found in " + s.video.strfilename +
                                              ": well " + std::to_string(cells.size()) +
                                              " lies outside the frame");
    }
    // A shape asked for on the command line wins over the one detected.
    const ArenaShape shape = o.arena_shape_given ? o.arena_shape : found.shape;
    s.arenas = arenasFor(cells, shape, s.arena(), s.video.num_frames);
    if (!o.quiet) {
        // Wells filled in from the regular grid rather than seen in the picture: 24 wells with 22
        // seen give 2. The user is told, as those positions are inferred.
        const int placed = static_cast<int>(cells.size()) - found.seen;
        std::printf("%s: %zu %s found (%d x %d, %s, tilt %.1f\u00b0)%s\n", name.c_str(), cells.size(),
                    cells.size() == 1 ? "well" : "wells", found.rows, found.cols,
                    found.shape == ArenaShape::Circle ? "round" : "square", found.tilt_deg,
                    placed > 0 ? ("; " + std::to_string(placed) + " placed by the grid").c_str() : "");
    }
    return {};
}

// The set-up of the settings file, as the window applies it: the aquarium (unless --aquarium is
// given), its real size, and the ROIs with their pixels computed from millimetres. The fish size
// and threshold are taken in prepareFishSize.
Outcome applySettings(TrackingSession& s, const SettingsContents& c, const TrackOptions& o) {
    // The file's positions are in pixels of the frame it was saved for, so at another size they
    // would mark other places.
    if (c.frame_size != s.video.frameSize())
        return failed(Failure::Input, "settings file " + o.settings + " is for " + size(c.frame_size) +
                                          " frames, the video's are " + size(s.video.frameSize()));
    if (c.aquarium && !o.aquarium) s.arena().aquarium.aquabox = *c.aquarium;
    // The size is taken only when the file has both sides. A side that does not parse as a whole
    // number becomes 150.
    if (c.real_width && c.real_height)
        s.arena().aquarium.boxarea_realsize = cv::Point(parseWholeNumber(*c.real_width).value_or(150),
                                                        parseWholeNumber(*c.real_height).value_or(150));
    // The ROI vectors of the session are parallel, so each ROI must add one entry to every one of
    // them, including an empty ROI_whenhot, which roiAnalysisTexts fills by index later.
    for (const SettingsRoi& roi : c.rois) {
        s.rois.ROI_realsize.push_back(roi.realsize);
        s.rois.ROIs.push_back(
            mmRectToPixel(roi.realsize, s.arena().aquarium.aquabox, s.arena().aquarium.boxarea_realsize));
        s.rois.ROI_targetline.push_back(roi.targetline);
        s.rois.ROI_targetangle.push_back(roi.targetangle);
        s.rois.ROI_whenhot.emplace_back();
    }
    return {};
}

// One file per ROI over the tracked range, as the window's Analyze and Save analysis write it.
std::vector<std::string> roiAnalysisTexts(TrackingSession& s, const TargetFrames& target) {
    std::vector<std::string> texts;
    const FrameRange range = exportFrameRange(s.video, s.arena().results, target);
    for (std::size_t n = 0; n < s.rois.ROIs.size(); ++n) {
        const int i = static_cast<int>(n);
        // Stored in the session first, because roiAnalysisFileText gets only s.rois, the index and
        // the range, and so can take the analysis from nowhere else. The results used are those of
        // the first arena.
        s.rois.ROI_whenhot[n] = analyseRoi(s.video, s.rois, s.arena().results, target, i).whenhot;
        texts.push_back(roiAnalysisFileText(s.rois, i, range));
    }
    return texts;
}

// One frame number per line, for a run with a single arena.
std::string suspiciousText(const std::vector<int>& frames) {
    std::string out;
    for (int f : frames) out += std::to_string(f) + "\n";
    return out;
}

std::string wellsName(const std::string& video_name) { return video_name + "_wells.txt"; }

// The pose files of the tracked frames, one track per arena.
Outcome makePoseFiles(const std::vector<Arena>& arenas, const FrameRange& range,
                      const std::vector<MidlinesByFrame>& joints, const VideoOutputs& outputs,
                      std::vector<OutputFile>& files) {
    // The pose table is built only when one of the two files is wanted; both files come from the
    // same table and so hold the same tracks.
    if (outputs.pose_csv.empty() && outputs.pose_h5.empty()) return {};
    const PoseTable pose = poseTable(arenas, range, joints);
    if (!outputs.pose_csv.empty()) files.push_back({outputs.pose_csv, poseCsvText(pose)});
    if (!outputs.pose_h5.empty()) {
        PoseH5 h5 = poseH5File(pose);
        // The HDF5 file is built in memory, so a failure here still comes before anything is
        // written for this video.
        if (!h5.ok()) return failed(Failure::Output, "cannot write " + outputs.pose_h5 + ": " + h5.error);
        files.push_back({outputs.pose_h5, std::move(h5.bytes)});
    }
    return {};
}

// The midlines of the frames of range.
MidlinesByFrame midlinesIn(const MidlinesByFrame& midlines, const FrameRange& range) {
    // Both ends are included: for a range of 10 to 20, lower_bound starts at frame 10 and
    // upper_bound stops just past 20.
    return MidlinesByFrame(midlines.lower_bound(range.first), midlines.upper_bound(range.last));
}

}  // namespace

// Puts the arena, counted from 1 with at least two digits, between stem and extension:
// "out/fish.csv" for arena 0 becomes "out/fish_arena01.csv". The padding keeps up to 99 arenas in
// order when files are sorted by name.
std::string arenaFilePath(const std::string& file, int arena) {
    char word[24];
    std::snprintf(word, sizeof word, "_arena%02d", arena + 1);
    const fs::path path(file);
    return (path.parent_path() / (path.stem().string() + word + path.extension().string())).string();
}

// Arenas without a fish get one "#" line each and no frame lines, since they would otherwise list
// frame after frame. The rest are "frame,arena" lines.
std::string arenasSuspiciousText(const std::vector<Arena>& arenas, const std::vector<int>& empty) {
    std::string out;
    const std::set<int> none(empty.begin(), empty.end());
    for (int n : none) out += "# arena " + std::to_string(n + 1) + ": no fish found\n";
    // The set sorts by frame first and arena second. If arena 1 loses frame 7 and arena 2 loses 5
    // and 7, the lines are "5,2", "7,1" and "7,2".
    std::set<std::pair<int, int>> lost;  // frame, arena from 1
    for (std::size_t n = 0; n < arenas.size(); ++n)
        if (!none.count(static_cast<int>(n)))
            for (int f : arenas[n].results.suspecious_frame) lost.emplace(f, static_cast<int>(n) + 1);
    for (const auto& [frame, arena] : lost) out += std::to_string(frame) + "," + std::to_string(arena) + "\n";
    return out;
}

// Writes the "x,y,w,h" lines, in pixels, that parseArenasText accepts, so wells found once can be
// given again with --arenas.
std::string wellsFileText(const std::vector<cv::Rect>& wells) {
    std::string out;
    for (const cv::Rect& w : wells)
        out += std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
               std::to_string(w.height) + "\n";
    return out;
}

// Built from the stored name when there is one, so that a prefix set by prefixNames reaches the
// arena files too; the video's name is the fallback.
std::string VideoOutputs::arenaResult(const std::string& video_name, int arena) const {
    return joined(arenas_folder, arenaTrackingResultName(name.empty() ? video_name : name, arena, csv));
}

// A lone arena keeps the path as it was asked for; the arena number is added only when there are
// several, so their files do not overwrite each other.
std::string VideoOutputs::arenaJoints(int arena, int arenas) const {
    return arenas > 1 ? arenaFilePath(joints, arena) : joints;
}

std::string VideoOutputs::arenaBouts(int arena, int arenas) const {
    return arenas > 1 ? arenaFilePath(bouts, arena) : bouts;
}

std::string VideoOutputs::arenaMeasures(int arena) const { return arenaMeasuresPathFor(measures, arena); }

std::string VideoOutputs::summary() const { return summaryPathFor(measures); }

std::string VideoOutputs::activity() const { return activityPathFor(measures); }

// Keeps apart files that would otherwise share a name: "out/a.csv" with the prefix "cam2" becomes
// "out/cam2_a.csv". Only file names change; folders, arenas_folder included, stay. Calling it
// twice adds the prefix twice.
void VideoOutputs::prefixNames(const std::string& prefix) {
    const auto prefixed = [&](std::string& file) {
        // An empty path means the output was not asked for and must stay empty, or it would turn
        // into a file named after the prefix.
        if (file.empty()) return;
        const fs::path p(file);
        file = (p.parent_path() / (prefix + "_" + p.filename().string())).string();
    };
    for (std::string* file : {&result, &suspicious, &pose_csv, &pose_h5, &joints, &bouts, &wells, &measures,
                              &trajectory, &heatmap, &plate})
        prefixed(*file);
    for (std::string& file : roi_analysis) prefixed(file);
    // The arena result names are derived from name on demand, so it needs the prefix as well.
    if (!name.empty()) name = prefix + "_" + name;
}

// Works out the paths without creating anything. several means more than one video in the run, in
// which case the options name folders; several arenas are a separate matter, told by
// severalArenas.
VideoOutputs outputsFor(const std::string& video, const TrackOptions& o, bool several) {
    VideoOutputs out;
    const std::string name = fileNameWithoutPath(video);
    out.name = name;
    out.csv = o.csv;
    const std::string result_name = defaultTrackingResultName(name, o.csv);
    if (severalArenas(o)) {
        const fs::path beside = fs::path(video).parent_path();
        // Takes --out, else the video's own folder, else the current one. It must not end up
        // empty, since an empty arenas_folder tells trackSource to write a single result file.
        out.arenas_folder = !o.out.empty() ? o.out : beside.empty() ? "." : beside.string();
        out.result = joined(out.arenas_folder, arenasCsvName(name));
    } else if (o.out.empty()) {
        const fs::path folder = fs::path(video).parent_path();
        out.result = folder.empty() ? result_name : (folder / result_name).string();
    } else if (several || isFolder(o.out)) {
        // --out is a folder with several videos or when it already exists as one; otherwise it is
        // the file itself.
        out.result = joined(o.out, result_name);
    } else {
        out.result = o.out;
    }
    // Each option names the file, or with several videos or an existing folder, the folder.
    const auto perVideo = [&](const std::string& option, const std::string& file_name) {
        if (option.empty()) return std::string();
        return several || isFolder(option) ? joined(option, file_name) : option;
    };
    out.suspicious = perVideo(o.suspicious, name + "_suspicious.txt");
    out.pose_csv = perVideo(o.pose_csv, defaultPoseCsvName(name));
    out.pose_h5 = perVideo(o.pose_h5, defaultPoseH5Name(name));
    out.joints = perVideo(o.joints, analysisFileName(name, "joints.txt"));
    out.bouts = perVideo(o.bouts, analysisFileName(name, "bouts.csv"));
    out.measures = perVideo(o.measures, analysisFileName(name, "measures.csv"));
    if (!o.pictures.empty()) {
        out.trajectory = joined(o.pictures, analysisFileName(name, "trajectory.png"));
        out.heatmap = joined(o.pictures, analysisFileName(name, "heatmap.png"));
        out.plate = joined(o.pictures, plateName(name));
    }
    if (o.wells_auto) {
        // Wells may also be searched for with a 1x1 hint; then there is no arenas folder and the
        // list of wells goes beside the result file.
        const std::string folder =
            !out.arenas_folder.empty() ? out.arenas_folder : fs::path(out.result).parent_path().string();
        out.wells = folder.empty() ? wellsName(name) : joined(folder, wellsName(name));
    }
    if (!o.roi_analysis.empty() && o.settings_contents) {
        const std::vector<SettingsRoi>& rois = o.settings_contents->rois;
        // Several ROIs need a file each, so the option then names a folder even for one video. The
        // paths follow the order of the settings file's ROIs, the order in which applySettings
        // adds them to the session.
        const bool folder = several || rois.size() > 1 || isFolder(o.roi_analysis);
        for (const SettingsRoi& roi : rois)
            out.roi_analysis.push_back(
                folder ? joined(o.roi_analysis, defaultRoiAnalysisName(video, roi.realsize))
                       : o.roi_analysis);
    }
    return out;
}

Outcome trackVideo(const std::string& video, const TrackOptions& o, const VideoOutputs& outputs,
                   const std::atomic<bool>& cancel, VideoReport* report) {
    VideoOpenResult opened;
    const std::shared_ptr<FrameSource> cap = openFrameSource(video, o.fps, opened);
    if (!cap)
        return failed(Failure::Input, "cannot read video " + video + ": " + toString(opened.status) +
                                          (opened.detail.empty() ? "" : " (" + opened.detail + ")"));
    // A source that is not a VideoSource is a folder of images, which has no frame rate of its
    // own. The rate is printed because times and speeds depend on it.
    if (!o.quiet && !std::dynamic_pointer_cast<VideoSource>(cap))
        std::printf("%s: %d image frames at %g fps (--fps)\n", fileNameWithoutPath(video).c_str(),
                    cap->frameCount(), cap->fps());
    return trackSource(cap, video, o, outputs, cancel, report);
}

// Expects the source opened and the paths worked out. Cheap checks of positions and folders come
// first, so a mistake in the options shows before the slow work. On a cancel it returns
// interrupted.
Outcome trackSource(const std::shared_ptr<FrameSource>& frames, const std::string& video,
                    const TrackOptions& o, const VideoOutputs& outputs, const std::atomic<bool>& cancel,
                    VideoReport* report) {
    if (cancel) return interrupted(video);
    TrackingSession s;
    s.resetForVideo(frames, video);
    const std::string name = s.video.filename_nopath;
    if (o.settings_contents) {
        // Applied before the command-line options, so that those can override the file.
        if (Outcome applied = applySettings(s, *o.settings_contents, o); !applied.ok()) {
            applied.message += " (" + video + ")";
            return applied;
        }
    }

    if (o.aquarium) {
        const cv::Rect a = *o.aquarium;
        // In 64 bits: x + width of user numbers may pass INT_MAX.
        if (a.x < 0 || a.y < 0 || static_cast<long long>(a.x) + a.width > s.video.width0 ||
            static_cast<long long>(a.y) + a.height > s.video.height0)
            return failed(Failure::Input, "aquarium " + std::to_string(a.x) + "," + std::to_string(a.y) +
                                              "," + std::to_string(a.width) + "," + std::to_string(a.height) +
                                              " lies outside the " +
                                              size(cv::Size(s.video.width0, s.video.height0)) + " frame of " +
                                              video);
        // Must be in place before placeArenas, which cuts the grid out of it.
        s.arena().aquarium.aquabox = a;
    }
    // Set before the arenas are made, as they are built from the session's first arena.
    if (o.real_size) s.arena().aquarium.boxarea_realsize = *o.real_size;
    // Wells are looked for on the background, so they are placed once it is made.
    if (!o.wells_auto)
        if (Outcome placed = placeArenas(s, o); !placed.ok()) return placed;
    // Checked before the background, whose automatic build samples from the start frame on.
    if (o.start >= s.video.num_frames)
        return failed(Failure::Input, "start frame " + std::to_string(o.start) +
                                          " is beyond the last frame " +
                                          std::to_string(s.video.num_frames - 1) + " of " + video);
    if (Outcome bins = checkActivityBins(o, s.video, video); !bins.ok()) return bins;
    // The folder of several arenas' files is made when missing, as --out promises.
    if (Outcome folder = folderCanBeMade(outputs.arenas_folder); !folder.ok()) return folder;
    // Zero stands for a number not known yet; the arena files of found wells are checked by
    // checkVideoFiles further down.
    const int known_arenas = o.wells_auto ? 0 : static_cast<int>(s.arenas.size());
    // Tried now rather than when writing, so that a wrong path does not cost the time of tracking
    // a whole video.
    for (const PlannedFile& file : plannedOutputs(o, video, outputs, known_arenas))
        if (Outcome writable = folderWritable(file.path, outputs.arenas_folder); !writable.ok())
            return writable;

    // Each step runs only if the one before succeeded, and needs its result: wells are found on
    // the background, held larvae on the wells' floors, and the fish size is measured on the
    // background cleared of them.
    Outcome prepared = prepareBackground(s, o, name, cancel);
    if (prepared.ok() && o.wells_auto && !cancel) prepared = placeWells(s, o, name);
    // The arenas' own files are named once their number is known.
    if (prepared.ok()) prepared = checkVideoFiles(o, video, outputs, static_cast<int>(s.arenas.size()));
    if (prepared.ok()) {
        restoreHeldLarvae(s, o, name);
        prepared = prepareFishSize(s, o, name);
    }
    // A cancel may have skipped placeWells while prepared still says ok, so tracking must not
    // start before this test.
    if (prepared.ok() && cancel) return interrupted(video);
    if (!prepared.ok()) return prepared;

    s.video.iframe_now = o.start;
    TrackingStatus status;
    TrackingOutcome run;
    std::vector<MidlinesByFrame> midlines;
    const auto started = std::chrono::steady_clock::now();
    {
        // Drawn only on a terminal, so that redirected stderr does not fill with bar text. The
        // surrounding block ends the bar, and with it its line, before any later message is
        // printed.
        ProgressBar bar(!o.quiet && o.progress_bar && ::isatty(STDERR_FILENO), s.video.num_frames - o.start);
        TrackingJob job = makeTrackingJob(s.video, s.background, s.arenas, false);
        job.search_inside_aquarium = !o.search_whole_frame;
        job.fish = o.fish;
        job.tail_rule = o.tail;
        job.restore_held_fish = false;  // done before the calibration
        // Midlines are made only when an output needs them. Bouts are found from the midlines, so
        // --bouts alone is reason enough.
        if (!outputs.joints.empty() || !outputs.bouts.empty())
            job.midline = frameMidlineMaker(o.tail, o.joints_count);
        status = trackInto(
            s.arenas, job, cancel, [&](int p) { bar.frame(p); }, &run, &midlines);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Comes before the report is filled in, so a cancelled run leaves the caller's report
    // untouched.
    if (status == TrackingStatus::Cancelled) return interrupted(video);
    // A reference into the first arena, read until the final message: s.arenas must not be
    // replaced or resized from here on.
    const FrameSet& tracked = s.arena().results.head_marked;
    std::vector<int> empty;
    // The last element of an empty set must not be read, so a run without a single tracked frame
    // skips this and fails below with its own message.
    if (!tracked.empty()) empty = flagEmptyArenas(s.arenas, o.start, *tracked.rbegin());
    for (int n : empty)
        std::fprintf(stderr, "velkor-track: %s: arena %d: no fish found\n", name.c_str(), n + 1);
    // Frames where the fish of an arena that holds one was lost, as the window's timeline marks them.
    std::set<int> lost;
    // A set, so a frame in which several arenas lost their fish counts once: arenas 1 and 3 both
    // losing frame 40 give one suspicious frame. Empty arenas are left out, as they would mark
    // nearly the whole video.
    for (std::size_t n = 0; n < s.arenas.size(); ++n)
        if (std::find(empty.begin(), empty.end(), static_cast<int>(n)) == empty.end())
            lost.insert(s.arenas[n].results.suspecious_frame.begin(),
                        s.arenas[n].results.suspecious_frame.end());
    // Filled before the failure checks below, so the caller also learns how far a run got that
    // then fails.
    if (report) {
        report->outcome = run;
        report->frames = static_cast<int>(tracked.size());
        report->flagged = static_cast<int>(lost.size());
        report->fps = seconds > 0 ? report->frames / seconds : 0.0;
    }
    if (status != TrackingStatus::EndOfVideo)
        return failed(Failure::Input, "tracking could not start on " + video);
    if (s.arena().results.head_marked.empty())
        return failed(Failure::Input,
                      "no frame could be read from frame " + std::to_string(o.start) + " of " + video);

    // A run that did not cover every frame exports the frames it tracked.
    TargetFrames target;
    if (exportFrameRange(s.video, s.arena().results, target).stop)
        target = {true, o.start, *s.arena().results.head_marked.rbegin()};
    // Worked out again because target may just have changed; the tables, midlines and pose files
    // below all use this one range.
    const FrameRange range = exportFrameRange(s.video, s.arena().results, target);
    // Everything to be written is collected here first. An early return from here on drops it and
    // leaves the disk as it was.
    std::vector<OutputFile> made;
    const int arenas = static_cast<int>(s.arenas.size());
    // Decided by the folder rather than by the number of arenas: when several were asked for but
    // one well was found, it still gets its arena file and the combined table.
    if (outputs.arenas_folder.empty()) {
        made.push_back({outputs.result, trackingResultFileText(s.arena().aquarium, s.arena().results, range,
                                                               o.csv ? ',' : '\t')});
    } else {
        for (int n = 0; n < arenas; ++n)
            made.push_back({outputs.arenaResult(name, n),
                            trackingResultFileText(s.arenas[static_cast<std::size_t>(n)].aquarium,
                                                   s.arenas[static_cast<std::size_t>(n)].results, range,
                                                   o.csv ? ',' : '\t')});
        made.push_back({outputs.result, arenasCsvText(s.arenas, range)});
    }
    // Trimmed once, before their first use, so that pose, joints, bouts and measures cover the
    // same frames as the result tables.
    for (MidlinesByFrame& arena : midlines) arena = midlinesIn(arena, range);
    // The pose files hold the midlines when --joints asks for them, as its help says.
    const std::vector<MidlinesByFrame> no_joints;
    if (Outcome posed =
            makePoseFiles(s.arenas, range, outputs.joints.empty() ? no_joints : midlines, outputs, made);
        !posed.ok())
        return posed;
    for (std::size_t n = 0; n < midlines.size(); ++n) {
        const int arena = static_cast<int>(n);
        if (!outputs.joints.empty())
            made.push_back({outputs.arenaJoints(arena, arenas), jointsFileText(midlines[n], '\t')});
        // measureRun is given this arena's own midlines, so index n must mean the same arena in
        // midlines and in s.arenas.
        if (!outputs.bouts.empty())
            made.push_back({outputs.arenaBouts(arena, arenas),
                            boutsCsv(measureRun(s.video, s.arenas[n], s.rois, target, midlines[n]).bouts)});
    }
    if (!outputs.suspicious.empty())
        made.push_back({outputs.suspicious, s.arenas.size() > 1
                                                ? arenasSuspiciousText(s.arenas, empty)
                                                : suspiciousText(s.arena().results.suspecious_frame)});
    if (!outputs.wells.empty()) {
        std::vector<cv::Rect> wells;
        for (const Arena& arena : s.arenas) wells.push_back(arena.aquarium.aquabox);
        made.push_back({outputs.wells, wellsFileText(wells)});
    }
    if (!outputs.roi_analysis.empty()) {
        const std::vector<std::string> texts = roiAnalysisTexts(s, target);
        // Texts and paths both follow the order of the ROIs; the double bound keeps the loop
        // inside the shorter list.
        for (std::size_t n = 0; n < texts.size() && n < outputs.roi_analysis.size(); ++n)
            made.push_back({outputs.roi_analysis[n], texts[n]});
    }
    // Adds its files to made like the steps above, so they are written or dropped together with
    // the rest.
    if (Outcome analysed = makeAnalysisOutputs(s, target, o, outputs, midlines, cancel, made); !analysed.ok())
        return analysed;
    // The last point at which a cancel is honoured; after it the folder is made and the files are
    // written.
    if (cancel) return interrupted(video);
    if (!outputs.arenas_folder.empty()) {
        std::error_code ec;
        // Does nothing when the folder is already there, and makes missing parents too.
        fs::create_directories(outputs.arenas_folder, ec);
        if (ec)
            return failed(Failure::Output, "cannot make the folder " + outputs.arenas_folder + ": " +
                                               ec.message() + "; nothing written for " + video);
    }
    // The video's files are one set: a file of this run beside an earlier run's would mislead.
    if (Outcome written = writeOutputFiles(std::move(made), video); !written.ok()) return written;
    const std::string damage = trackingDamageText(run, s.video.num_frames);
    // Empty arenas stay out of the suspicious count, so the count alone would hide them.
    std::string in_arenas;
    // The arena count is mentioned only when there is more than one.
    if (s.arenas.size() > 1) {
        in_arenas = " in " + std::to_string(s.arenas.size()) + " arenas";
        if (!empty.empty()) in_arenas += " (" + std::to_string(empty.size()) + " with no fish found)";
    }
    // Damage found in the video is reported even when quiet, then on stderr, since the results may
    // have gaps the user would not expect.
    if (!o.quiet)
        std::printf("%s: %zu frames tracked%s, %zu suspicious%s; results in %s\n", name.c_str(),
                    tracked.size(), in_arenas.c_str(),
                    s.arenas.size() > 1 ? lost.size() : s.arena().results.suspecious_frame.size(),
                    damage.empty() ? "" : ("; " + damage).c_str(),
                    s.arenas.size() > 1 ? outputs.arenas_folder.c_str() : outputs.result.c_str());
    else if (!damage.empty())
        std::fprintf(stderr, "velkor-track: %s: %s\n", video.c_str(), damage.c_str());
    return {};
}

}  // namespace velkor::cli
