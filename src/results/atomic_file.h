#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace velkor {

// Writes bytes to a temporary file beside path and renames it into place only after every byte
// was written, so a failed write never leaves a half file in place of a good one. Returns false
// (and leaves any earlier file of that name untouched) when the file cannot be written.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// The same for an image encoded by extension (".png", ".jpg").
bool writeImageAtomically(const std::string& path, const cv::Mat& image);

// A temporary name in the folder of path, for writers (such as a video writer) that need a file
// name rather than bytes; commitTemporary renames it into place, discardTemporary removes it.
std::string temporaryPathFor(const std::string& path, const std::string& extension = "");
bool commitTemporary(const std::string& temporary, const std::string& path);
void discardTemporary(const std::string& temporary);

}  // namespace velkor
