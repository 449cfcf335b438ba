#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/joints.h"
#include "analysis/measures.h"
#include "tracking/tail_trace.h"
#include "tracking/tracking.h"
#include "workset/tracking_session.h"

namespace velkor {

// Grey-level difference from the background above which a pixel belongs to the body when the
// joints are computed; well above the video noise, well below a dark fish on a light floor.
constexpr int kBodyMaskThreshold = 30;

// Which midline the joints follow: the body mask's, or under the tail tip rule the traced one,
// which needs the fish's size and contrast.
struct MidlineRule {
    TailRule tail = TailRule::BodyEnd;
    int size_fish = 300;
    FishContrast fish = FishContrast::Dark;
};

// The joints of one frame (BGR or grey picture) from its body mask against the background, or
// under the tail tip rule on the midline traced from the head (frameMidline).
Joints frameJoints(const cv::Mat& frame, const cv::Mat& background, cv::Point head, cv::Point tail, int count,
                   const MidlineRule& rule = MidlineRule());

// The midline of one frame, count points from head (first) to tail (last, exactly), as the
// window's joints and the headless tracker's joints file both make them: under the tail tip rule
// the midline traced on the background difference (tracedMidline), else the joints of the body
// mask (frameJoints). grey and background are 8-bit grey with the fish dark on both; empty when
// count is outside kMinJoints ... kMaxJoints.
std::vector<cv::Point2d> frameMidline(const cv::Mat& grey, const cv::Mat& background, cv::Point head,
                                      cv::Point tail, int size_fish, int count, TailRule rule);

// frameMidline as a tracking run's midline maker, so each frame's midline is made while the run
// has the frame in hand.
MidlineMaker frameMidlineMaker(TailRule rule, int count);

// Joints of a frame kept with the head and tail they were computed from: a later correction of
// that frame makes them stale, and stale joints are neither drawn nor written nor measured.
struct StoredJoints {
    cv::Point head, tail;
    std::vector<cv::Point2d> points;
};
using JointsByFrame = std::map<int, StoredJoints>;

// The stored joints that still match the frame's head and tail in results.
std::map<int, std::vector<cv::Point2d>> currentJoints(const JointsByFrame& joints,
                                                      const TrackResults& results);

// Joints file: one line per frame, the frame index then x and y of every joint (head first), one
// decimal, separated by sep; CR LF line ends like the tracking result file.
std::string jointsFileText(const std::map<int, std::vector<cv::Point2d>>& joints, char sep);

// The frames measured and drawn: the target range when one is chosen, else every frame.
AnalysisRange analysisRangeOf(const VideoState& video, const TargetFrames& target);

// The video's frame rate, or the measures' default when the file gives none.
double analysisFps(const VideoState& video);

// The tracked frames' heads and tails (frames never tracked have none).
struct TrackedPoints {
    FramePoints heads, tails;
};
TrackedPoints trackedPoints(const TrackResults& results);

// Measures of the run as the window and the headless tracker both compute them.
Measures measureRun(const VideoState& video, const Arena& arena, const RoiSet& rois,
                    const TargetFrames& target, const std::map<int, std::vector<cv::Point2d>>& joints = {});

// The trajectory over the background (black when there is none) and the head occupancy map;
// the window's and the headless tracker's pictures of the same results are the same pixels.
struct RunPictures {
    cv::Mat trajectory;
    cv::Mat heatmap;
};
RunPictures runPictures(const VideoState& video, const BackgroundState& background,
                        const AquariumState& aquarium, const RoiSet& rois, const TrackResults& results,
                        const TargetFrames& target);

// "<video file name>_<suffix>", the names the pictures and tables are saved under.
std::string analysisFileName(const std::string& video_file_name, const std::string& suffix);

// Where the one-row summary goes beside a per-frame measures file: "<x>_measures.csv" gives
// "<x>_summary.csv", any other name gets "_summary" before its extension.
std::string summaryPathFor(const std::string& measures_path);

// The files of several arenas beside a measures file the user named: "<x>_measures.csv" gives
// "<x>_arena07_measures.csv" (arena index 6), "<x>_activity.csv" and "<x>_plate.png"; any other
// name gets "_arena07" or "_activity" before its extension, and "_plate.png" in place of it.
std::string arenaMeasuresPathFor(const std::string& measures_path, int arena);
std::string activityPathFor(const std::string& measures_path);
std::string platePathFor(const std::string& measures_path);

}  // namespace velkor
