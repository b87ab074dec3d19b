/*
 * Formats numbers for display. formatFixed prints fixed decimals with snprintf, then
 * groupThousands adds commas. formatExponent trims zeros from the mantissa. formatFlow picks the
 * decimals from the value's magnitude and hands off to formatExponent or formatFixed. formatShare
 * builds a percentage on formatFixed.
 */
#include "scene/flow_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace flowmap {

namespace {

// Inserts a comma between every three digits of the whole part of a plain decimal text.
std::string groupThousands(const std::string& text) {
  // A leading minus is copied but skipped, so commas are counted over digits only.
  std::size_t start = text.empty() || text[0] != '-' ? 0 : 1;
  std::size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  std::string out = text.substr(0, start);
  for (std::size_t i = start; i < end; ++i) {
    out += text[i];
    // left counts the digits still to come before the point: for "1234567", the '1' leaves 6 and
    // the '4' leaves 3, giving "1,234,567".
    const std::size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out += text.substr(end);
  return out;
}

}  // namespace

std::string formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  if (std::fabs(value) >= 1e18) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return buffer;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Text made only of '-', '0' and '.' is a negative value that rounded to zero: -0.0001 at two
  // decimals prints "-0.00" and becomes "0.00".
  if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos) {
    if (text[0] == '-') text.erase(0, 1);  // no "-0"
  }
  return groupThousands(text);
}

std::string formatExponent(double value, int digits) {
  if (!std::isfinite(value)) return formatFixed(value, 0);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*e", std::max(digits, 1) - 1, value);
  std::string text = buffer;
  const std::size_t e = text.find('e');
  std::size_t end = e;
  // Zeros are trimmed only when there is a point; one digit prints "%.0e", as in "2e-30".
  if (text.find('.') < e) {
    while (text[end - 1] == '0') --end;
    if (text[end - 1] == '.') --end;
  }
  return text.substr(0, end) + text.substr(e);
}

std::string formatFlow(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e18) return formatFixed(value, 0);
  if (value != 0.0 && std::fabs(value) < 1e-10) return formatExponent(value, 3);
  int decimals = 0;
  if (value != 0.0 && value != std::floor(value)) {
    // Three significant digits for fractions, never fewer digits than the whole part has.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // For 0.004 the magnitude is -3, so five decimals print "0.00400", trimmed to "0.004"; for
    // 12.34 the magnitude is 1, so one decimal gives "12.3".
    decimals = std::clamp(2 - magnitude, 0, 12);
  }
  std::string text = formatFixed(value, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string formatShare(double part, double whole) {
  if (whole == 0.0 || !std::isfinite(part / whole)) return "-";
  const double percent = part / whole * 100.0;
  if (percent > 0.0 && percent < 0.05) return "<0.1%";
  return formatFixed(percent, 1) + "%";
}

}  // namespace flowmap
