#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "cli/outcome.h"
#include "results/settings_reader.h"
#include "tracking/tail_trace.h"
#include "workset/frame_source.h"
#include "workset/tracking_session.h"
#include "workset/image_folder_source.h"

namespace velkor::cli {

struct TrackOptions {
    std::vector<std::string> videos;
    std::string background_png;
    std::vector<int> background_frames;  // empty: built automatically from many frames
    std::optional<int> fish_size;
    std::optional<int> threshold;
    std::optional<int> calibration_frame;
    std::optional<cv::Rect> aquarium;
    int start = 0;
    double fps = kDefaultFolderFps;   // frame rate of a folder of image frames
    bool search_whole_frame = false;  // search the whole frame, not only inside the aquarium
    FishContrast fish = FishContrast::Dark;
    // Several arenas, one fish each: --arenas FILE (its rectangles, read when the options are
    // checked) or --grid RxC over the aquarium (rows, cols).
    std::string arenas_file;
    std::vector<cv::Rect> arena_rects;
    std::optional<std::pair<int, int>> grid;
    ArenaShape arena_shape = ArenaShape::Rectangle;
    bool arena_shape_given = false;  // else found wells keep the shape they were found with
    // --wells auto: the arenas are the wells found on the background, --grid only a hint.
    bool wells_auto = false;
    std::optional<cv::Point> real_size;  // millimetres of the aquarium, or of each arena
    double bin_s = 60.0;                 // activity bins of the measures with several arenas
    bool csv = false;
    std::string out;
    std::string suspicious;
    std::string pose_csv;  // pose files for analysis pipelines (file, or folder for several videos)
    std::string pose_h5;
    bool quiet = false;
    bool verbose = false;  // the video libraries' own log lines on stderr
    bool help = false;
    std::string settings;      // settings file saved by the window
    std::string roi_analysis;  // ROI analysis file, or folder for several videos or ROIs
    int jobs = 0;              // videos tracked at a time; 0 until parsed: one per two cores
    bool progress_bar = true;  // off while several videos run at once
    // The settings file as read when the options were checked; each video checks its frame size.
    std::optional<SettingsContents> settings_contents;
    TailRule tail = TailRule::BodyEnd;  // --tail tip|body-end
    std::string joints;                 // midline points per frame (file, or folder)
    int joints_count = 11;              // points per frame, head and tail included
    std::string bouts;                  // swim bouts from the midlines (file, or folder)
    std::string measures;               // per-frame and summary measure tables (file or folder)
    std::string pictures;               // folder for the trajectory and heat map pictures
};

// The frame rates and activity bins that keep every window the measures size sane: a camera
// faster than a million frames a second does not exist, and the bins are cut no finer than a
// millisecond (and no finer than one frame of the video, which each run checks).
constexpr double kFastestFps = 1e6;
constexpr double kShortestBin = 1e-3;
constexpr double kLongestBin = 1e7;

// Several arenas, from --arenas, a grid of more than one cell, or wells found without a 1x1 hint.
bool severalArenas(const TrackOptions& options);

// The rectangles of an arenas file: one "x,y,w,h" line per arena, "#" comments and blank lines
// skipped; a malformed line is refused with its line number.
Outcome parseArenasText(const std::string& text, std::vector<cv::Rect>& rects);

// The default number of videos tracked at a time: one per two cores, at least one.
int defaultJobs();

// Parses argv; on failure the outcome says why in one line.
Outcome parseTrackOptions(int argc, char** argv, TrackOptions& options);

const char* trackUsage();

}  // namespace velkor::cli
