#pragma once

#include <string>
#include <vector>

namespace velkor {

// Cuts str at every character of delim; an empty field before a separator becomes "NO_DATA",
// a trailing separator adds nothing.
std::vector<std::string> split(std::string str, std::string delim);

// The file name with extension, without folders.
std::string fileNameWithoutPath(const std::string& path);

}  // namespace velkor
