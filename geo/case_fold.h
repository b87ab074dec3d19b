#pragma once

#include <string>
#include <string_view>

namespace flowmap::geo {

// Text with Unicode's full case folding applied ("ÄNZAHL" and "änzahl", "STRASSE" and
// "straße" fold alike), read as scene's decodeName reads names: a byte that is no UTF-8 is a
// Latin-1 character. No normalisation: a precomposed "Ä" and "A" with a combining diaeresis
// stay different.
std::u32string foldCase(std::string_view text);

}  // namespace flowmap::geo
