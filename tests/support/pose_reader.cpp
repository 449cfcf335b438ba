/*
 * Checks pose files by running a Python reader and comparing the points it prints with a tracking
 * result file. readPose starts the script through the shell and sorts its output lines into
 * headers and points. poseMismatches then walks the result text, looks each point up by name and
 * frame number, and describes every difference in words.
 */
#include "support/pose_reader.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "support/batch_inputs.h"
#include "support/test_video.h"

namespace velkor::testing {

namespace {

// The python3 that Debian's python3-pandas and python3-h5py belong to, whatever else is on PATH.
constexpr const char* kPython = "/usr/bin/python3";

std::string describe(double x, double y, double score) {
    std::ostringstream out;
    out << "(" << x << ", " << y << ", " << score << ")";
    return out.str();
}

}  // namespace

PoseRead readPose(const std::string& format, const std::string& path) {
    PoseRead read;
    // Both paths are quoted, while format goes in as it is. Error output joins normal output, so a
    // failing reader's messages end up in the text kept for the test, and are parsed like any
    // other line.
    const std::string command = std::string(kPython) + " " + shellQuoted(VELKOR_READ_POSE_PY) + " " + format +
                                " " + shellQuoted(path) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return read;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) read.output += buffer;
    const int rc = ::pclose(pipe);
    // A shell that did not exit normally gives -1, the same value as a pipe that could not be
    // opened.
    read.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::istringstream lines(read.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "p") {
            // The numbers are taken as words and converted with strtod, because it accepts "nan",
            // which stream extraction into a double does not; lost frames depend on it.
            std::string name, x, y, score;
            int frame = 0;
            words >> name >> frame >> x >> y >> score;
            read.points[{name, frame}] = {std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr),
                                          std::strtod(score.c_str(), nullptr)};
        } else if (!first.empty()) {
            // The rest starts after one separator: "a b c" stores "b c" under "a", and a lone word
            // stores an empty string.
            read.headers[first] = line.size() > first.size() ? line.substr(first.size() + 1) : std::string();
        }
    }
    return read;
}

std::vector<std::string> poseMismatches(const PoseRead& read, const std::string& head,
                                        const std::string& tail, const std::string& result_file_text,
                                        const std::set<int>& lost, int frame_offset) {
    std::vector<std::string> wrong;
    std::istringstream lines(result_file_text);
    std::string line;
    std::getline(lines, line);  // the aquarium line
    int frames = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // With commas and tabs turned into spaces, one extraction reads the fields whichever of
        // the three separates them.
        for (char& c : line)
            if (c == ',' || c == '\t') c = ' ';
        std::istringstream fields(line);
        int frame = 0;
        // Holds head x, head y, tail x, tail y, so part 0 uses entries 0 and 1, and part 1 uses
        // entries 2 and 3.
        double at[4] = {};
        fields >> frame >> at[0] >> at[1] >> at[2] >> at[3];
        ++frames;
        for (int part = 0; part < 2; ++part) {
            const std::string& name = part == 0 ? head : tail;
            // The offset applies only to this lookup: with an offset of 2, frame 5 of the result
            // file is sought as 3, while lost is still asked for 5.
            const auto found = read.points.find({name, frame - frame_offset});
            const std::string where = name + " of frame " + std::to_string(frame);
            if (found == read.points.end()) {
                wrong.push_back(where + " is missing");
                continue;
            }
            const PoseRead::Point& p = found->second;
            // Positions must match to the last bit, with no tolerance. NaN equals nothing, itself
            // included, so lost points need isnan.
            const bool ok = lost.count(frame)
                                ? std::isnan(p.x) && std::isnan(p.y) && p.score == 0.0
                                : p.x == at[2 * part] && p.y == at[2 * part + 1] && p.score == 1.0;
            if (!ok)
                wrong.push_back(where + " reads " + describe(p.x, p.y, p.score) +
                                ", the result file holds (" + std::to_string(at[2 * part]) + ", " +
                                std::to_string(at[2 * part + 1]) + ")" + (lost.count(frame) ? ", lost" : ""));
        }
    }
    // The loop above notices missing points but not surplus ones; comparing the counts for each
    // name catches those.
    for (const std::string& name : {head, tail}) {
        int read_frames = 0;
        for (const auto& [key, point] : read.points) read_frames += key.first == name;
        if (read_frames != frames)
            wrong.push_back(name + ": " + std::to_string(read_frames) + " frames read, the result file has " +
                            std::to_string(frames));
    }
    return wrong;
}

}  // namespace velkor::testing
