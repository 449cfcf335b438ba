/*
 * Connects the state of a tracking session to the measuring and drawing code. Midline joints are
 * worked out from a frame's pixels, and stored ones are let through only while they still match
 * the track's head and tail. Measuring and picture making both start from the same tracked points,
 * flagged frames and frame range, so their results describe the same part of the video. The
 * remaining functions write joints as text and derive the names of the output files from one
 * measures path.
 */
#include "analysis/run_analysis.h"

#include <cstdio>

#include "analysis/pictures.h"

namespace velkor {

Joints frameJoints(const cv::Mat& frame, const cv::Mat& background, cv::Point head, cv::Point tail, int count,
                   const MidlineRule& rule) {
    // Shares the frame's pixels when the frame is already grey, which is why the trace below works
    // on a clone: asDarkFish changes its image in place.
    cv::Mat grey = frame;
    if (frame.channels() == 3) toGrey(frame, grey);
    if (rule.tail == TailRule::BodyEnd)
        return midlineJoints(bodyMask(grey, background, kBodyMaskThreshold, head), head, tail, count);
    // The trace reads a dark fish, as the search does.
    cv::Mat dark_grey = grey.clone();
    asDarkFish(dark_grey, rule.fish);
    // For a bright fish the background is inverted to go with the converted frame; in 8 bits a
    // value of 200 becomes 55.
    const cv::Mat floor = rule.fish == FishContrast::Bright ? cv::Mat(~background) : background;
    Joints joints;
    joints.points = frameMidline(dark_grey, floor, head, tail, rule.size_fish, count, TailRule::Tip);
    // The trace hands back points without a status, so the status is set from whether there are
    // any.
    joints.status = joints.points.empty() ? JointsStatus::BadCount : JointsStatus::Midline;
    return joints;
}

// Calls frameJoints and is called by it. The calls do not go round in a circle, because
// frameJoints comes here with Tip, which goes straight to the trace. A count outside the limits
// gives no points under either rule.
std::vector<cv::Point2d> frameMidline(const cv::Mat& grey, const cv::Mat& background, cv::Point head,
                                      cv::Point tail, int size_fish, int count, TailRule rule) {
    if (count < kMinJoints || count > kMaxJoints) return {};
    if (rule == TailRule::Tip) return tracedMidline(grey, background, head, tail, size_fish, count);
    return frameJoints(grey, background, head, tail, count).points;
}

MidlineMaker frameMidlineMaker(TailRule rule, int count) {
    // Rule and count are captured by value, so the returned function stays usable after this
    // call's arguments are gone.
    return [rule, count](const cv::Mat& grey, const cv::Mat& background, cv::Point head, cv::Point tail,
                         int size_fish) {
        return frameMidline(grey, background, head, tail, size_fish, count, rule);
    };
}

// Joints are stored with the head and tail they were computed from. If a head was at (100, 50)
// then and is at (103, 50) now, the joints belong to the old position and are left out.
std::map<int, std::vector<cv::Point2d>> currentJoints(const JointsByFrame& joints,
                                                      const TrackResults& results) {
    std::map<int, std::vector<cv::Point2d>> current;
    for (const auto& [frame, stored] : joints) {
        // The mark is checked before headAt and tailAt are asked for the frame.
        if (stored.points.empty() || !results.head_marked.count(frame)) continue;
        if (results.headAt(frame) != stored.head || results.tailAt(frame) != stored.tail) continue;
        current.emplace(frame, stored.points);
    }
    return current;
}

std::string jointsFileText(const std::map<int, std::vector<cv::Point2d>>& joints, char sep) {
    std::string out;
    char number[64];
    for (const auto& [frame, points] : joints) {
        out += std::to_string(frame);
        for (const cv::Point2d& p : points) {
            // The separator goes before each coordinate, so a line has none at its end: frame 7
            // with the point (12.34, 5) and a comma gives 7,12.3,5.0.
            std::snprintf(number, sizeof number, "%c%.1f%c%.1f", sep, p.x, sep, p.y);
            out += number;
        }
        out += "\r\n";
    }
    return out;
}

// Both ends are inclusive, so a whole video of 300 frames is 0 to 299. A video without frames
// gives a last frame of -1, before the first.
AnalysisRange analysisRangeOf(const VideoState& video, const TargetFrames& target) {
    if (target.set) return {target.first, target.last};
    return {0, video.num_frames - 1};
}

// Heads and tails are filled from the same marked frames, so both maps have the same keys.
TrackedPoints trackedPoints(const TrackResults& results) {
    TrackedPoints points;
    for (int f : results.head_marked) {
        points.heads.emplace(f, results.headAt(f));
        points.tails.emplace(f, results.tailAt(f));
    }
    return points;
}

double analysisFps(const VideoState& video) {
    // Falls back to the default rate of MeasureInput, 30 frames per second, when there is no
    // capture or it reports no positive rate.
    return video.cap && video.cap->fps() > 0.0 ? video.cap->fps() : MeasureInput().fps;
}

Measures measureRun(const VideoState& video, const Arena& arena, const RoiSet& rois,
                    const TargetFrames& target, const std::map<int, std::vector<cv::Point2d>>& joints) {
    const AquariumState& aquarium = arena.aquarium;
    const TrackResults& results = arena.results;
    MeasureInput input;
    input.scale = {aquarium.aquabox, aquarium.boxarea_realsize, arena.shape == ArenaShape::Circle};
    input.fps = analysisFps(video);
    input.range = analysisRangeOf(video, target);
    // Left unset without a reference point, so that the point's stored coordinates are not
    // measured against.
    if (aquarium.reference_point_set) input.reference_px = aquarium.refpoint;
    input.rois = rois.ROIs;
    const TrackedPoints tracked = trackedPoints(results);
    return measureTrack(tracked.heads, tracked.tails, results.suspecious_frame, input, joints);
}

RunPictures runPictures(const VideoState& video, const BackgroundState& background,
                        const AquariumState& aquarium, const RoiSet& rois, const TrackResults& results,
                        const TargetFrames& target) {
    const TrackedPoints tracked = trackedPoints(results);
    const std::vector<int> frames =
        usableFrames(tracked.heads, tracked.tails, results.suspecious_frame, analysisRangeOf(video, target));
    // Shares the stored background. Replacing it below only points floor at a new matrix and
    // leaves the session's background alone.
    cv::Mat floor = background.bcgdImg;
    // Without a background the path is drawn on black at the video's size. If that size is unknown
    // too, the trajectory comes out empty, while the heat map needs no background.
    if (floor.empty() && video.width0 > 0 && video.height0 > 0)
        floor = cv::Mat(video.height0, video.width0, CV_8UC1, cv::Scalar(0));
    RunPictures pictures;
    pictures.trajectory = trajectoryImage(floor, tracked.heads, frames, aquarium.aquabox, rois.ROIs);
    // Both calls leave the bin size at its default; a different size in one of them must be passed
    // to the other as well.
    pictures.heatmap = heatMapImage(headHeatGrid(tracked.heads, frames, aquarium.aquabox));
    return pictures;
}

// The video's extension stays in the name, so fish.mp4 with measures.csv becomes
// fish.mp4_measures.csv.
std::string analysisFileName(const std::string& video_file_name, const std::string& suffix) {
    return video_file_name + "_" + suffix;
}

namespace {

// measures_path with "_measures.csv" replaced by "_" + own + extension, or, for any other name,
// "_" + other inserted before its extension (or put in place of it when extension is given).
std::string besideMeasures(const std::string& measures_path, const std::string& own, const std::string& other,
                           const std::string& extension = {}) {
    const std::string suffix = "_measures.csv";
    // The path must be longer than the suffix, so that something is left to name the new file by:
    // out/fish_measures.csv with summary becomes out/fish_summary.csv.
    if (measures_path.size() > suffix.size() &&
        measures_path.compare(measures_path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return measures_path.substr(0, measures_path.size() - suffix.size()) + "_" + own +
               (extension.empty() ? ".csv" : extension);
    const std::size_t dot = measures_path.rfind('.');
    const std::size_t slash = measures_path.rfind('/');
    // Catches names without an extension: no dot, a dot only in a directory (run.d/table) or a
    // leading dot (out/.table). Without a slash, npos + 1 wraps to 0, so a bare .table is caught
    // by the same test.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return measures_path + "_" + other + extension;
    // table.csv becomes table_summary.csv, or table_plate.png when an extension is given.
    return measures_path.substr(0, dot) + "_" + other +
           (extension.empty() ? measures_path.substr(dot) : extension);
}

// Turns the zero-based index into a number from 1 with at least two digits, which keeps file names
// in order up to 99: 0 gives arena01, 11 gives arena12.
std::string arenaWord(int arena) {
    char word[24];
    std::snprintf(word, sizeof word, "arena%02d", arena + 1);
    return word;
}

}  // namespace

std::string summaryPathFor(const std::string& measures_path) {
    return besideMeasures(measures_path, "summary", "summary");
}

std::string arenaMeasuresPathFor(const std::string& measures_path, int arena) {
    // The first form keeps the _measures ending, so the result can be passed to the other path
    // functions: fish_measures.csv with arena 1 gives fish_arena02_measures.csv, whose summary is
    // fish_arena02_summary.csv. Any other name, such as table.csv, gives table_arena02.csv.
    return besideMeasures(measures_path, arenaWord(arena) + "_measures", arenaWord(arena));
}

std::string activityPathFor(const std::string& measures_path) {
    return besideMeasures(measures_path, "activity", "activity");
}

std::string platePathFor(const std::string& measures_path) {
    // The plate is a picture, so .png takes the place of the table's extension in both forms.
    return besideMeasures(measures_path, "plate", "plate", ".png");
}

}  // namespace velkor
