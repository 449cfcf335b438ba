/*
 * Converts numbers to text and reads them from the start of a string without consulting the locale
 * for the decimal point. Both parsers skip blanks and take the sign themselves, then read as far
 * as the number goes and ignore the rest.
 */
#include "results/number_text.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

namespace velkor {

std::string formatGeneral(double value, int digits) {
    // Handled apart because to_chars could write a NaN whose sign bit is set as "-nan".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, r.ptr);
}

namespace {

// The cast matters because isspace is undefined for negative values other than EOF, which a plain
// char can hold.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

}  // namespace

double parseLeadingDouble(const std::string& text) {
    std::size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    std::size_t mantissa_digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++mantissa_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return 0.0;
    bool negative_exponent = false;
    // An exponent counts only when digits follow it; "2e" reads as 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative_exponent = text[j++] == '-';
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        } else {
            negative_exponent = false;
        }
    }
    double value = 0.0;
    // The scan above has fixed the extent, and start lies after the sign because from_chars does
    // not accept a leading plus.
    const auto r = std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    // from_chars leaves value unchanged here, so the exponent's sign picks the result: "1e400"
    // gives infinity and "1e-400" gives 0.
    if (r.ec == std::errc::result_out_of_range) {
        value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

int parseLeadingInt(const std::string& text) {
    std::size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2147483648 on each digit keeps long inputs from overflowing, yet leaves room
        // for INT_MIN: "-2147483648" is exact, while "99999999999" ends as 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace velkor
