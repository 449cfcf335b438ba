#include "support/recorded_clip.h"

#include <filesystem>

namespace velkor::testing {

namespace {

std::string findAbove(std::filesystem::path from, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (; !from.empty(); from = from.parent_path()) {
        const fs::path clip = from / "shared" / "data" / name;
        if (fs::is_regular_file(clip, ec)) return clip.string();
        if (from == from.parent_path()) break;
    }
    return "";
}

}  // namespace

std::string recordedClip(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The test program lies in <tree>/<build>/tests, so the shared folder sits a few levels up.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    std::string found = ec ? "" : findAbove(program.parent_path(), name);
    if (found.empty()) found = findAbove(fs::current_path(ec), name);
    return found;
}

}  // namespace velkor::testing
