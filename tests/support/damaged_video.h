#pragma once

#include <string>
#include <vector>

namespace velkor::testing {

// Overwrites the compressed data of the given frames of an MJPG AVI with filler, so those
// frames no longer decode while the container stays intact. False when a frame is not found.
bool damageAviFrames(const std::string& path, const std::vector<int>& frames);

// Cuts an MJPG AVI just before the chunk of frame `keep`, so the file holds frames 0 ... keep - 1
// while its header still announces them all. False when the frame is not found.
bool cutAviBeforeFrame(const std::string& path, int keep);

}  // namespace velkor::testing
