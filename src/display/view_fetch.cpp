/*
 * Fetches the current frame if the original is shown, then composes the main view; a failed fetch
 * leaves the frame empty.
 */
#include "display/view_fetch.h"

namespace velkor {

cv::Mat renderMainView(const TrackingSession& s, const DisplayChecks& checks) {
    cv::Mat frame;
    if (checks.showoriginal && s.cap && s.cap->isOpened()) {
        fetchFrameForView(*s.cap, s.iframe_now, frame);
    }
    return composeMainView(makeViewInputs(s, checks, std::move(frame)));
}

}  // namespace velkor
