/*
 * Cuts strings at separator characters and reduces a path to its last component, dropping trailing
 * slashes first.
 */
#include "workset/file_names.h"

namespace velkor {

std::vector<std::string> split(std::string str, std::string delim) {
    std::vector<std::string> out;
    for (std::size_t p = str.find_first_of(delim); p != std::string::npos; p = str.find_first_of(delim)) {
        // Cutting "a//b" at "/" gives "a", "NO_DATA", "b".
        out.push_back(p > 0 ? str.substr(0, p) : std::string("NO_DATA"));
        str = str.substr(p + 1);
    }
    if (!str.empty()) out.push_back(str);
    return out;
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string fileNameWithoutPath(const std::string& path) {
    const std::vector<std::string> parts = split(withoutTrailingSeparators(path), "/");
    // An empty path has no parts, and back() needs at least one.
    return parts.empty() ? std::string() : parts.back();
}

}  // namespace velkor
