#pragma once

#include <string_view>

namespace flowmap::fuzz {

// Stops the run with a message when a property of the code under test does not hold; libFuzzer
// then keeps the input as a crash.
void require(bool condition, const char* what);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// True when text holds no character that XML 1.0 forbids (C0 controls other than tab, line
// feed and carriage return, U+FFFE, U+FFFF). Expects valid UTF-8.
bool isXmlText(std::string_view text);

}  // namespace flowmap::fuzz
