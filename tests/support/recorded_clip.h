#pragma once

#include <string>

namespace velkor::testing {

// The path of a recorded clip kept in the shared data folder beside the source tree
// (<folder>/shared/data/<name>, looked for in the folders holding the test program and the
// working folder), or an empty string when it is not there.
std::string recordedClip(const std::string& name);

}  // namespace velkor::testing
