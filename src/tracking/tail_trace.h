#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

// Which point of the fish a run stores as its tail.
enum class TailRule {
    BodyEnd,  // the corner of the thresholded body farthest from the head
    Tip,      // the end of the tail traced from the head into its faint part
};

// The tuning of the tail trace. Lengths are multiples of sqrt(size_fish), so they fit every zoom.
struct TailTraceTuning {
    // Each step moves this far along the fish (never below min_step pixels): about a fifteenth of
    // a larva, short enough to follow the bend of a C-start.
    double step_per_root = 0.3;
    double min_step = 3.0;
    // The trace gives up after this much length, which is more than any fish's.
    double max_length_per_root = 8.0;
    // A step may turn at most this much from the one before; the first step leaves the head
    // within this much of the darkest direction round it.
    double max_turn_degrees = 50.0;
    // A step holds the tail while the mean darkness along it stays this many noise deviations
    // (robust, of the smoothed difference around the fish) above the floor's...
    double hold_deviations = 2.0;
    // ... and never less than this many grey levels, for frames without noise.
    double min_hold_grey = 4.0;
};

// The midline from the head into the tail: the polyline the trace followed and where it ended.
struct TailTrace {
    std::vector<cv::Point2d> line;  // head first, then one point per step, the tip last
    cv::Point2d tip;
    double length = 0;    // along the line
    bool traced = false;  // false: no step held, and line is the head alone
};

// Traces a dark fish's tail on the 3 x 3-smoothed difference background - grey (both 8-bit grey
// of one size) from head. It leaves the head in each of the (up to three) darkest directions round
// it and keeps the longest trace, so an eye beside the head does not lead it astray. Each step
// takes the centre of the darkness on an arc a step ahead, within a limited turn, so a C-bent
// body is followed round rather than cut across; pixels beside the part already traced do not
// count, so a tail curled back does not step onto its own body. The trace stops where the mean
// darkness along a step falls to the noise measured around the fish (one weak step is crossed),
// creeps on pixel by pixel while the tail still shows, and takes back what reaches past a tail
// that ends sharply.
TailTrace traceTail(const cv::Mat& grey, const cv::Mat& background, cv::Point head, int size_fish,
                    const TailTraceTuning& tuning = TailTraceTuning());

// count points (2 or more) at equal arc lengths along line up to tail: the line is cut at its
// point nearest to tail and ends at tail exactly; the first point is line's first exactly. A
// line of the head alone gives points on the straight segment to tail.
std::vector<cv::Point2d> midlinePoints(const std::vector<cv::Point2d>& line, cv::Point2d tail, int count);

// count points (2 or more) at equal arc lengths along path, its first and last exactly; a path
// of one point gives count copies of it, none when path is empty.
std::vector<cv::Point2d> equalArcPoints(const std::vector<cv::Point2d>& path, int count);

// The midline of a fish with the given head and tail (the tail the results hold, of either rule):
// the trace from head, as midlinePoints of it up to tail. Under the tail tip rule the tail is
// where this same trace ended, so the midline is the trace itself.
std::vector<cv::Point2d> tracedMidline(const cv::Mat& grey, const cv::Mat& background, cv::Point head,
                                       cv::Point tail, int size_fish, int count,
                                       const TailTraceTuning& tuning = TailTraceTuning());

}  // namespace velkor
