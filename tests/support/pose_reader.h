#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velkor::testing {

// A pose file as the analysis pipelines' readers see it (pandas for the CSV, h5py for the HDF5
// file), read by tests/support/read_pose.py with Debian's Python.
struct PoseRead {
    struct Point {
        double x = 0, y = 0, score = 0;
    };
    int status = -1;                             // the reader's exit status
    std::string output;                          // what it printed, its errors included
    std::map<std::string, std::string> headers;  // first word of a header line -> the rest
    // (body part, or "track/node" in the HDF5 file; frame number, or position in the HDF5 file)
    std::map<std::pair<std::string, int>, Point> points;
};

// format: "csv" or "h5".
PoseRead readPose(const std::string& format, const std::string& path);

// Where the points read for one track differ from a tracking result file's heads and tails: every
// frame of the file is there under its frame number less frame_offset, lost frames NaN with score
// 0, the others the file's positions with score 1, and no frame more. Empty when they agree.
std::vector<std::string> poseMismatches(const PoseRead& read, const std::string& head,
                                        const std::string& tail, const std::string& result_file_text,
                                        const std::set<int>& lost, int frame_offset = 0);

}  // namespace velkor::testing
