#pragma once

#include <string>
#include <vector>

#include "support/test_video.h"

namespace velkor::testing {

// What a batch run over a list of videos takes, written into a test's folder: two short fish
// videos, a file that is no video, and a settings file (whole 160x120 frame, one ROI) that the
// videos fit.
struct BatchInputs {
    explicit BatchInputs(const TempDir& dir);
    std::vector<std::string> videos;  // clip0.avi, clip1.avi
    std::string broken;               // broken.avi
    std::string settings;             // setup_setting.txt
    bool ok = false;                  // every file was written
};

// path as one word of a shell command line, whatever it holds.
std::string shellQuoted(const std::string& path);

}  // namespace velkor::testing
