#pragma once

#include <string>

namespace velkor {

// A double with at most `digits` significant digits, trailing zeros and a trailing point removed,
// in exponent form (1.5e+06) only when the decimal exponent is below -4 or at least `digits`.
// Independent of the process locale, which the window toolkit sets from the environment.
// Not-a-number is written "nan", infinities "inf" and "-inf", texts that number parsers read back.
std::string formatGeneral(double value, int digits);

// The decimal number at the start of text: leading blanks, an optional sign, digits with an
// optional point and fraction, an optional exponent; the rest is ignored. 0.0 when the text does
// not begin with a number ("nan", "inf" and hexadecimal forms are not numbers here).
double parseLeadingDouble(const std::string& text);

// The decimal integer at the start of text: leading blanks, an optional sign, digits; 0 when the
// text does not begin with one. Values beyond the int range are clamped to it.
int parseLeadingInt(const std::string& text);

}  // namespace velkor
