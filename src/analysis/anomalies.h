#pragma once

#include <vector>

#include "analysis/track_frames.h"

namespace velkor {

// Limits beyond which a tracked value is probably wrong. Lengths are in units of the run's
// typical head-to-tail length (its median over the frames scanned).
struct AnomalyThresholds {
    // A head moving farther than this many body lengths per frame outswims any small fish
    // (bursts reach about half a length per frame at 30 frames per second).
    double max_jump_lengths = 1.0;
    // A head-to-tail length differing from the median by more than this fraction of it.
    double length_tolerance = 0.5;
    // A swap: pairing the new head with the old tail and the new tail with the old head costs
    // less than this fraction of the straight pairing...
    double swap_ratio = 0.5;
    // ...and the straight pairing moved the two points at least this many lengths in total, so
    // a fish lying still never reads as swapped.
    double swap_min_lengths = 0.8;
    // Below this typical length in pixels the track carries no usable scale and only lost
    // frames are reported.
    double min_length_px = 3.0;
};

enum class AnomalyKind { Jump, Length, Swap, Lost };

struct AnomalyReport {
    std::vector<int> jumps;       // head moved too far since the previous usable frame
    std::vector<int> lengths;     // head-to-tail length far from the median
    std::vector<int> swaps;       // head and tail probably traded places at this frame
    std::vector<int> lost;        // flagged by tracking
    std::vector<int> all;         // every frame above, ascending and unique, for error navigation
    double typical_length = 0.0;  // median head-to-tail length in pixels

    const std::vector<int>& frames(AnomalyKind kind) const;
    int count(AnomalyKind kind) const { return static_cast<int>(frames(kind).size()); }
};

// Scans the frames of range that have a head and a tail. Flagged frames are reported as lost
// and serve as no reference: the jump limit grows with the number of frames since the last
// usable one. A frame reported as a swap is not also reported as a jump.
AnomalyReport findAnomalies(const FramePoints& heads, const FramePoints& tails,
                            const std::vector<int>& flagged, AnalysisRange range,
                            const AnomalyThresholds& thresholds = {});

// The end (exclusive) of the swapped stretch starting at from: the first reported or flagged
// frame after from, or end_exclusive when there is none before it.
int swapStretchEnd(const AnomalyReport& report, const std::vector<int>& flagged, int from, int end_exclusive);

struct HeadTail {
    FramePoints heads;
    FramePoints tails;
};

// Heads and tails with the two points exchanged on every frame of [from, to) that has both.
HeadTail swapHeadTail(const FramePoints& heads, const FramePoints& tails, int from, int to);

}  // namespace velkor
