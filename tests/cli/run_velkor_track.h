#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/test_video.h"

namespace velkor::testing {

struct ToolOutput {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

// Runs the headless tracker with args (a shell command line) and collects what it printed.
inline ToolOutput runVelkorTrack(const TempDir& dir, const std::string& args) {
    const std::string out_file = dir.file("stdout.txt"), err_file = dir.file("stderr.txt");
    const std::string cmd = std::string(VELKOR_TRACK_EXE) + " " + args + " > " + out_file + " 2> " + err_file;
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(out_file), readFile(err_file)};
}

}  // namespace velkor::testing
