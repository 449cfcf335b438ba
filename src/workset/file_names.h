#pragma once

#include <string>
#include <vector>

namespace velkor {

// Cuts str at every character of delim; an empty field before a separator becomes "NO_DATA",
// a trailing separator adds nothing.
std::vector<std::string> split(std::string str, std::string delim);

// User-interface text is UTF-8 here already, the encoding that file functions and OpenCV take.
inline std::string cvtStrStr(const std::string& str) { return str; }

// The file name with extension, without folders.
std::string fileNameWithoutPath(const std::string& path);

}  // namespace velkor
