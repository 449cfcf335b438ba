#pragma once

#include "workset/tracking_session.h"

namespace velkor {

// The background grey value of one pixel from its three captured values: the mean of the two
// that agree best, (1st, 2nd) winning ties over (1st, 3rd) and either over (2nd, 3rd); the mean
// is rounded with cvRound (halves to even).
unsigned char backgroundPixel(int a, int b, int c);

enum class BackgroundStatus {
    Built,
    MissingCapture,
    CapturesDiffer,  // captures of unequal size or type: nothing is built
};

// Builds s.background.bcgdImg from bcgd1st, bcgd2nd and bcgd3rd pixel by pixel and sets background_set.
// Without all three captures, or with captures of unequal size, nothing changes.
BackgroundStatus createBackground(BackgroundState& background);

}  // namespace velkor
