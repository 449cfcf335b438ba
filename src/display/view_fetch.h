#pragma once

#include <opencv2/core.hpp>

#include "workset/frame_source.h"

namespace velkor {

// Reads of one frame for the view before it gives up and shows black: a decoder that hiccups
// gets a second chance, a frame that is not there (past the end) does not hang the window.
constexpr int kViewFetchAttempts = 3;

// Frame i of source into out, retrying an empty read at most attempts times in all.
inline bool fetchFrameForView(FrameSource& source, int i, cv::Mat& out, int attempts = kViewFetchAttempts) {
    out.release();
    for (int k = 0; k < attempts; ++k) {
        if (source.fetchFrame(i, out).ok() && !out.empty()) return true;
    }
    out.release();
    return false;
}

}  // namespace velkor
