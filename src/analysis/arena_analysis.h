#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/measures.h"
#include "tracking/tracking.h"
#include "workset/tracking_session.h"

namespace velkor {

// The activity table's bin when none is chosen: a minute, the usual read-out of a plate.
constexpr double kDefaultActivityBinS = 60.0;

// Sleep: still (see stillFrames) for at least this long without a break, the one-minute rule of
// larval sleep screens.
constexpr double kSleepMinS = 60.0;

// Whether bin_s can cut a run into bins (a positive, finite number of seconds).
bool validActivityBin(double bin_s);

// Where the ROIs count on a plate: where they were drawn, or in every arena relative to the arena
// each was drawn in (see roisInArena).
enum class RoiPlacement { AsDrawn, InEveryArena };

// Measures of every arena over the same frames, each with its own rectangle and real size.
// joints[n], when given, are arena n's; arenas past the end have none (the window computes joints
// for one well at a time).
std::vector<Measures> measureArenas(const VideoState& video, const std::vector<Arena>& arenas,
                                    const RoiSet& rois, const TargetFrames& target,
                                    const std::vector<MidlinesByFrame>& joints = {},
                                    RoiPlacement placement = RoiPlacement::AsDrawn);

// One bin of an arena's activity; bins are bin_s long from the first frame measured, the last may
// be shorter.
struct ActivityBin {
    double start_s = 0.0;
    double distance_mm = 0.0;  // the steps ending in the bin (a step over lost frames ends after them)
    double active_s = 0.0;     // usable frames outside immobile stretches, over fps
    int lost_frames = 0;       // frames without a usable head and tail
    double sleep_s = 0.0;      // frames of sleep stretches (kSleepMinS) in the bin, over fps
    int sleep_bouts = 0;       // sleep stretches that start in the bin
};

// The bins of one arena's measures; empty when bin_s is not valid or nothing was measured.
std::vector<ActivityBin> activityBins(const Measures& measures, double fps, double bin_s);

// "arena,bin_start_s,distance_mm,active_s,lost_frames,sleep_s,sleep_bouts", then a row per arena
// (counted from 1) and bin, arena by arena; CR LF line ends like the other measure tables.
std::string activityCsv(const std::vector<Measures>& arenas, double fps, double bin_s);

// The summary of several arenas: the one-video summary's columns with "arena" after "video", one
// row per arena, per bin "bin_<start>s_distance_mm" and "bin_<start>s_active_s", and the arena's
// "sleep_s" and "sleep_bouts" at the end.
std::string arenaSummaryCsv(const std::string& video, const std::vector<Measures>& arenas, double fps,
                            double bin_s);

// The plate picture of the arenas coloured by the total distance of their measures (in arena
// order), over the background; the window's and the headless tracker's are the same pixels.
cv::Mat platePicture(const VideoState& video, const BackgroundState& background,
                     const std::vector<Arena>& arenas, const std::vector<Measures>& measures);

// Every table and the picture of a several-arena run, made before any is written so that a
// caller can write all of them or, when interrupted, none.
struct ArenaOutputs {
    std::vector<std::string> measures;  // per arena, the one-arena per-frame table of its own box
    std::string summary;                // arenaSummaryCsv
    std::string activity;               // activityCsv
    cv::Mat plate;                      // platePicture
};
ArenaOutputs arenaOutputs(const VideoState& video, const BackgroundState& background,
                          const std::vector<Arena>& arenas, const RoiSet& rois, const TargetFrames& target,
                          double bin_s, const std::vector<MidlinesByFrame>& joints = {},
                          RoiPlacement placement = RoiPlacement::AsDrawn);

// The file names of a several-arena run beside the video's own: "<video>_arena07_measures.csv"
// for arena index 6, "<video>_activity.csv" and "<video>_plate.png".
std::string arenaMeasuresName(const std::string& video_file_name, int arena);
std::string activityName(const std::string& video_file_name);
std::string plateName(const std::string& video_file_name);

}  // namespace velkor
