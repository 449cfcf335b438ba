/*
 * Turns typed text into an int by trimming blanks at both ends, taking one optional sign, then
 * accumulating digits in 64 bits.
 */
#include "setup/whole_number.h"

#include <cstdint>
#include <limits>

namespace velkor {

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::optional<int> parseWholeNumber(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;

    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    // Blank text or a lone sign would otherwise read as 0.
    if (begin == end) return std::nullopt;

    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // One past the int maximum passes here so that "-2147483648" can still be negated;
        // stopping there also keeps long digit runs from overflowing value.
        if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace velkor
