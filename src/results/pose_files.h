#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "results/result_export.h"
#include "workset/tracking_session.h"

namespace velkor {

// A frame's midline joints, head first and tail last, by frame.
using FrameJoints = std::map<int, std::vector<cv::Point2d>>;

// The tracked body parts of every arena over a range of frames, as pose files hold them: one
// track per arena, the body parts head, the inner midline joints (when computed) and tail.
struct PoseTable {
    std::vector<std::string> tracks;  // "fish" for a single arena, else "arena1", "arena2", ...
    std::vector<std::string> parts;   // "head", "joint1", ..., "tail"
    std::vector<int> frames;          // video frame numbers, ascending
    // Video pixels and score of (track, part, frame) at index(); NaN with score 0 where the fish
    // was lost, the frame was not tracked, or the frame has no joints.
    std::vector<double> x, y, score;

    std::size_t index(std::size_t track, std::size_t part, std::size_t frame) const {
        return (track * parts.size() + part) * frames.size() + frame;
    }
};

// The table of the range's frames (range.stop or an empty range: no frame). joints[i] belongs to
// arenas[i] and may be missing. A frame counts as tracked when it is in head_marked and was not
// flagged as lost. The joints of the count most frames have are taken; frames whose joints have
// another count, or none, get NaN joints.
PoseTable poseTable(const std::vector<Arena>& arenas, const FrameRange& range,
                    const std::vector<FrameJoints>& joints = {});

// The pose CSV of analysis pipelines: three header rows (scorer "velkor", body parts, coords x, y
// and likelihood), then one row per frame starting with its frame number. With several tracks
// each body part is named "<track>_<part>". Lost points are NaN with likelihood 0.
std::string poseCsvText(const PoseTable& table);

// The pose HDF5 of analysis pipelines, as the bytes of a whole file: "tracks" (float64, shaped
// tracks x 2 x parts x frames, x before y), "point_scores" (float64, tracks x parts x frames),
// "node_names" and "track_names" (fixed-length strings). On failure the bytes are empty and error
// says why.
struct PoseH5 {
    std::string bytes;
    std::string error;
    bool ok() const { return error.empty(); }
};
PoseH5 poseH5File(const PoseTable& table);

// "<video file name>_pose.csv" and "<video file name>_pose.h5".
std::string defaultPoseCsvName(const std::string& filename_nopath);
std::string defaultPoseH5Name(const std::string& filename_nopath);

}  // namespace velkor
