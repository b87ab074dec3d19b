#pragma once

#include <string>
#include <string_view>

namespace flowmap {

// A node name as characters: valid UTF-8 sequences decode to their code points and every
// other byte is taken as a Latin-1 character, so any byte string has a reading.
std::u32string decodeName(std::string_view bytes);

// Appends a code point as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace flowmap
