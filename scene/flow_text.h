#pragma once

#include <string>

namespace flowmap {

// A flow as people read it: thousands separated by commas, whole numbers in full and
// fractions to three significant digits ("1,234,567", "12.3", "0.004"). Beyond 1e18, and below
// 1e-10 where the decimals would drop its digits, it is written in exponent form; values that
// are not finite as "inf" or "nan".
std::string formatFlow(double value);

// A number in exponent form to `digits` significant digits, trailing zeros dropped ("2e-30",
// "1.25e+30").
std::string formatExponent(double value, int digits);

// A number with exactly `decimals` digits after the point and thousands separators.
std::string formatFixed(double value, int decimals);

// part as a percentage of whole, to one decimal ("12.3%"); "<0.1%" for a positive part that
// rounds to nothing, and "-" when whole is 0.
std::string formatShare(double part, double whole);

}  // namespace flowmap
