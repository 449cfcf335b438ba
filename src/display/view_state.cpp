/*
 * Creates the view's starting state with a white timeline, and restores it while carrying over the
 * mouse positions.
 */
#include "display/view_state.h"

namespace velkor {

ViewState::ViewState() : trackbarImg(kTrackbarHeight, kTrackbarWidth, CV_8UC3, cv::Scalar(255, 255, 255)) {}

void ViewState::resetForVideo() {
    ViewState fresh;
    fresh.mousedown = mousedown;
    fresh.mousenow = mousenow;
    *this = std::move(fresh);
}

}  // namespace velkor
