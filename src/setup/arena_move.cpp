/*
 * Shifts a rectangle and clamps its position, leaving its size unchanged.
 */
#include "setup/arena_move.h"

#include <algorithm>

namespace velkor {

cv::Rect movedInsideFrame(const cv::Rect& box, cv::Point by, cv::Size frame) {
    // With x 50, shift 30, width 40, frame 100: min(80, 60) gives 60.
    const int x = std::max(0, std::min(box.x + by.x, frame.width - box.width));
    const int y = std::max(0, std::min(box.y + by.y, frame.height - box.height));
    return {x, y, box.width, box.height};
}

}  // namespace velkor
