/*
 * Turns names and numbers into JSON text: a name is escaped only after it is decoded, a float gets
 * its shortest round-trip text, and a fixed-point number loses its trailing zeros.
 */
#include "export/json_text.h"

#include <charconv>
#include <cmath>

#include "scene/text_codec.h"

namespace flowmap {

void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Most names are printable ASCII with nothing to escape: those bytes are their own text.
  bool plain = true;
  // Any control, non-ASCII, quote or backslash byte sends the whole string through decoding.
  for (const char c : s) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) {
    out += '"';
    out += s;
    out += '"';
    return;
  }
  out += '"';
  // Bytes that are not UTF-8 read as Latin-1 characters.
  for (const char32_t cp : decodeName(s)) {
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      appendUtf8(out, cp);
    }
  }
  out += '"';
}

void appendFixed(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string_view text(buffer, static_cast<std::size_t>(end.ptr - buffer));
  // Only with decimals is there a point to trim back to: 1.500 gives 1.5, and 2.000 gives 2.
  if (decimals > 0) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  // At 3 decimals, -0.0004 prints as -0.000 and trims to -0.
  if (text == "-0") text = "0";
  out += text;
}

bool appendFloat(std::string& out, float value) {
  // Callers choose what a non-finite value becomes: JsonOut keeps an error, and the HTML writer
  // writes 0.
  if (!std::isfinite(value)) return false;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
  return true;
}

}  // namespace flowmap
