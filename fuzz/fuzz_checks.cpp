/*
 * Property checks for the fuzzers. require aborts the run with a message when a property fails.
 * The other two functions scan output bytes: one tests for well-formed UTF-8, the other for
 * characters XML 1.0 allows. isXmlText reads bytes one at a time, so it relies on its input having
 * already passed isValidUtf8.
 */
#include "fuzz/fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

namespace flowmap::fuzz {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut short by the end of the input is rejected here, before any continuation byte
    // is read.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      // Each continuation adds six bits; for E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (next & 0x3Fu);
    }
    // Overlong three- and four-byte forms fail here, as do surrogates and anything past U+10FFFF,
    // such as F4 90 80 80, which gives 0x110000.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool isXmlText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Checking bytes works on UTF-8 because continuation bytes are all 0x80 or more, so none can
    // be mistaken for a control.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFEu) == 0xBE) {
      return false;
    }
  }
  return true;
}

}  // namespace flowmap::fuzz
