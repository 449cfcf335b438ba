#pragma once

#include <string>
#include <vector>

namespace velkor {

// Cuts str at every character of delim; an empty field before a separator becomes "NO_DATA",
// a trailing separator adds nothing.
std::vector<std::string> split(std::string str, std::string delim);

// The path without the separators that end it, so "frames/" and "frames" name the same folder;
// "/" stays as it is.
std::string withoutTrailingSeparators(std::string path);

// The file name with extension, without folders; a folder's own name for a folder.
std::string fileNameWithoutPath(const std::string& path);

}  // namespace velkor
