#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/bouts.h"
#include "analysis/track_frames.h"

namespace velkor {

// The aquarium rectangle in video pixels and its real width (x) and height (y) in millimetres.
// Millimetres have the aquarium's top-left corner as origin: mm = (px - box.x) * real.x / box.width,
// likewise for y (x right, y down, as in the video).
// A round arena (a plate's well) is the ellipse inscribed in the box, and its walls are that ellipse.
struct AquariumScale {
    cv::Rect box;
    cv::Point real_mm;
    bool round = false;
    bool valid() const { return box.width > 0 && box.height > 0 && real_mm.x > 0 && real_mm.y > 0; }
    cv::Point2d toMm(cv::Point2d px) const;
};

struct MeasureSettings {
    // Frames of the centred moving average over the step speeds (odd; an even value is raised
    // by one); 5 frames smooth out a pixel of jitter at 30 frames per second.
    int speed_window = 5;
    // The fish counts as immobile while its smoothed speed stays below this...
    double immobile_speed_mm_s = 2.0;
    // ...for at least this long.
    double immobile_min_s = 1.0;
    // Thigmotaxis: the body centre within this distance of a wall.
    double wall_zone_mm = 10.0;
    BoutSettings bouts;
    // Stillness, measured in video pixels against the track's own jitter so that neither the
    // millimetre scale nor the camera's noise decides it: a window of this length is quiet when
    // the positions of its parts (halves, first and last quarter) lie within still_noise_factor
    // noise spreads of each other (see stillFrames); a frame is still inside a window that is
    // quiet for both the body centre and the head.
    double still_window_s = 1.0;
    double still_noise_factor = 4.0;
    // Freezing: still for at least this long without a break.
    double freezing_min_s = 2.0;
};

struct MeasureInput {
    AquariumScale scale;
    double fps = 30.0;
    AnalysisRange range;
    std::optional<cv::Point> reference_px;  // the reference point, when set
    std::vector<cv::Rect> rois;             // in video pixels
    MeasureSettings settings;
};

// One frame. Positions are of the body centre (the joints' mean when joints are given, else the
// midpoint of head and tail) unless named head. Quantities that do not exist are NaN.
struct FrameMeasure {
    int frame = 0;
    bool usable = false;  // false: flagged as lost or without head or tail; every value NaN
    cv::Point2d head_mm{NAN, NAN};
    cv::Point2d centre_mm{NAN, NAN};
    double step_mm = NAN;        // straight distance from the previous usable frame's centre
    double speed_mm_s = NAN;     // moving average of step speeds (step / time since that frame)
    double wall_mm = NAN;        // centre to the nearest aquarium wall (a round well's rim); negative outside
    double reference_mm = NAN;   // head to the reference point
    double heading_deg = NAN;    // tail to head: 0 along +x, counter-clockwise with y up, [0, 360)
    double curvature_deg = NAN;  // bodyCurvatureDegrees of the frame's joints
    bool immobile = false;       // part of a stretch that counts into immobile_s
    // tailAngleDegrees of the frame's joints
    double tail_angle_deg = NAN;
    bool still = false;  // inside a quiet window (MeasureSettings::still_window_s)
};

struct RoiSummary {
    double time_s = 0.0;     // usable frames with the head inside, over fps
    int entries = 0;         // outside-to-inside changes between usable frames; a start inside counts
    double latency_s = NAN;  // from the range's first frame to the first frame inside
};

struct MeasureSummary {
    int frames = 0;                // frames in the range
    int frames_used = 0;           // usable frames
    int frames_lost = 0;           // frames - frames_used
    double duration_s = 0.0;       // frames_used / fps
    double distance_mm = 0.0;      // sum of the steps
    double mean_speed_mm_s = NAN;  // distance over the time from the first to the last usable frame
    double max_speed_mm_s = NAN;   // of the smoothed speeds
    double immobile_s = 0.0;
    double wall_zone_s = 0.0;
    double mean_curvature_deg = NAN;  // over frames with joints
    // The bouts of the usable frames with joints; none of them without such frames. The rate is
    // per minute of those frames; the interval runs from a bout's end frame to the frame before
    // the next one's start.
    std::optional<int> bouts;
    double bout_rate_per_min = NAN;
    double mean_bout_duration_s = NAN;
    double mean_interbout_s = NAN;
    std::vector<RoiSummary> rois;
    double still_s = 0.0;  // still frames over fps
    int freezing_episodes = 0;
    double freezing_total_s = 0.0;
    double freezing_longest_s = 0.0;
};

struct Measures {
    std::vector<FrameMeasure> frames;  // one per frame of the range, ascending
    MeasureSummary summary;
    std::vector<Bout> bouts;  // findBouts over the usable frames' joints
};

// Measures every frame of input.range. joints, when given, maps frames to their midline joints
// in video pixels (head first). The head decides ROI occupancy (inclusive bounds, as in the ROI
// analysis); the body centre decides everything else. A lost stretch is bridged by one straight
// step from the last usable frame to the next one.
Measures measureTrack(const FramePoints& heads, const FramePoints& tails, const std::vector<int>& flagged,
                      const MeasureInput& input, const std::map<int, std::vector<cv::Point2d>>& joints = {});

// The frames of a track of positions in video pixels (NaN x where a frame is not usable) that lie
// inside a quiet window (MeasureSettings).
std::vector<bool> stillFrames(const std::vector<cv::Point2d>& track_px, double fps,
                              const MeasureSettings& settings);

// The freezing episodes of measured frames: unbroken runs of still frames at least
// settings.freezing_min_s long, as first and last frame (inclusive).
// The stretches of still frames (first and last frame) lasting at least min_s without a break.
std::vector<std::pair<int, int>> stillEpisodes(const std::vector<FrameMeasure>& frames, double fps,
                                               double min_s);

std::vector<std::pair<int, int>> freezingEpisodes(const std::vector<FrameMeasure>& frames, double fps,
                                                  const MeasureSettings& settings);

// Heading of tail to head in degrees in [0, 360): 0 along +x, 90 towards the top of the image.
double headingDegrees(cv::Point2d tail, cv::Point2d head);

// Per-frame table: header line and one line per frame, comma-separated, CR LF line ends; the video
// name is the first column of every row, missing values are empty fields.
std::string frameMeasuresCsv(const std::string& video, const Measures& measures);

// Summary table: a header and one row per video, so the rows of a batch run concatenate under one
// header. Both end in CR LF. The columns after the fixed ones repeat per ROI.
std::string summaryCsvHeader(int roi_count);
std::string summaryCsvRow(const std::string& video, const MeasureSummary& summary);

// The summary's columns after the video's, comma-separated, without a line end, for tables that
// put more columns around them.
std::string summaryCsvColumns(int roi_count);
std::string summaryCsvValues(const MeasureSummary& summary);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);
// Fixed decimals, locale-free; NaN is the empty field.
std::string csvNumber(double value, int decimals = 3);

}  // namespace velkor
