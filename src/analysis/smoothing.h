#pragma once

#include <set>
#include <vector>

#include "analysis/track_frames.h"

namespace velkor {

// The knobs of the tail smoother: Holt's level weight alpha and trend weight beta, and the number
// of frames seq_length that one estimate looks at.
struct SmoothingParams {
    double alpha = 0.2;
    double beta = 0.4;
    int seq_length = 11;
};

// Smooths the tails of range over time; every other entry, and every head, is left alone.
//
// The rule: frames that are neither marked (corrected by hand) nor flagged (lost) and follow each
// other without a gap form stretches; marked and flagged frames keep their tails and cut the
// stretches. For each frame of a stretch a window of at most seq_length frames centred on it
// (shifted, not shrunk, near the stretch's ends when the stretch allows) is taken. A Holt level
// and trend smoother (level += alpha of the error, trend += beta of the level's change) runs
// forward from the window's first frame up to the frame and backward from the window's last frame
// down to it; the tail becomes the mean of the two levels, rounded to whole pixels. Each pass
// starts on the least-squares line of its window (level on the line, trend its slope), so a
// straight course at constant speed and a still tail come out unchanged.
FramePoints smoothTails(const FramePoints& tails, const std::set<int>& marked,
                        const std::vector<int>& flagged, AnalysisRange range,
                        const SmoothingParams& params = {});

}  // namespace velkor
