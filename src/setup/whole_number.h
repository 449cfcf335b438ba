#pragma once

#include <optional>
#include <string>

namespace velkor {

// Reads a typed box value: a whole decimal number of the int range with an optional sign,
// blanks allowed around it. Anything else (empty text, a fraction, letters, digits beyond the
// int range) gives no value, so the caller keeps what it had.
std::optional<int> parseWholeNumber(const std::string& text);

}  // namespace velkor
