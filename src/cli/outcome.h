#pragma once

#include <string>

namespace velkor::cli {

// What went wrong in a step of velkor-track; the kind decides how the run goes on and ends.
enum class Failure {
    None,
    Options,      // wrong options or outputs: nothing runs
    Input,        // a video, image, settings file or frame that cannot be read or used
    Output,       // a file that cannot be written
    Interrupted,  // stopped by Ctrl+C or a termination request; nothing written
};

// A step's outcome: success, or the failure and the one line that says why.
struct Outcome {
    Failure failure = Failure::None;
    std::string message;

    bool ok() const { return failure == Failure::None; }
};

inline Outcome failed(Failure failure, std::string message) { return {failure, std::move(message)}; }

inline Outcome interrupted(const std::string& video) {
    return failed(Failure::Interrupted, "interrupted; nothing written for " + video);
}

}  // namespace velkor::cli
