#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// Reads of one frame for the view before it gives up and shows black: a decoder that hiccups
// gets a second chance, a frame that is not there (past the end) does not hang the window.
constexpr int kViewFetchAttempts = 3;

// Frame i of source into out, retrying an empty read at most attempts times in all. Source is
// VideoSource or anything with the same bool fetch(int, cv::Mat&).
template <class Source>
bool fetchFrameForView(Source& source, int i, cv::Mat& out, int attempts = kViewFetchAttempts) {
    out.release();
    for (int k = 0; k < attempts; ++k) {
        if (source.fetch(i, out) && !out.empty()) return true;
    }
    out.release();
    return false;
}

}  // namespace velkor
