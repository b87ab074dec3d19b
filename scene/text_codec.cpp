/*
 * Converts between byte strings and code points for label text. decodeName walks the bytes and
 * takes each valid UTF-8 sequence as its code point. Any byte that starts no valid sequence
 * becomes the Latin-1 character of that value. appendUtf8 encodes one code point back into one to
 * four bytes.
 */
#include "scene/text_codec.h"

#include <cstdint>

namespace flowmap {

namespace {

// Length of the valid UTF-8 sequence at s[i] (1 to 4) with its code point, or 0.
std::size_t utf8Sequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t length;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is invalid, so its lead byte is read alone.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // min rejects overlong forms: C0 80 decodes to 0, which is under 0x80. The range test rejects
  // code points above U+10FFFF and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::u32string decodeName(std::string_view bytes) {
  std::u32string result;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    std::size_t length = utf8Sequence(bytes, i, cp);
    if (length == 0) {
      // Only one byte is consumed, so the bytes after an invalid lead are tried again as starts;
      // "caf" followed by a lone E9 at the end yields U+00E9.
      cp = static_cast<unsigned char>(bytes[i]);
      length = 1;
    }
    result += cp;
    i += length;
  }
  return result;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+00E9 is under 0x800 and becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace flowmap
