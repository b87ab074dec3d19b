/*
 * Folds text by code point after decodeName: each character is looked up by binary search among
 * multi-character expansions, then among runs of evenly spaced characters that share one shift,
 * and is kept unchanged when neither table holds it, so both tables must stay sorted by their
 * first field.
 */
#include "geo/case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "scene/text_codec.h"

namespace flowmap::geo {

namespace {

struct FoldRun {
  char32_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};

struct FoldExpansion {
  char32_t from;
  char32_t to[3];
};

#include "geo/case_fold_table.inc"

void appendFolded(std::u32string& out, char32_t c) {
  const auto expansion =
      std::lower_bound(std::begin(kFoldExpansions), std::end(kFoldExpansions), c,
                       [](const FoldExpansion& e, char32_t value) { return e.from < value; });
  if (expansion != std::end(kFoldExpansions) && expansion->from == c) {
    for (const char32_t to : expansion->to) {
      if (to != 0) out += to;
    }
    return;
  }
  // The last run that starts at or before c.
  const auto after =
      std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                       [](char32_t value, const FoldRun& run) { return value < run.first; });
  if (after != std::begin(kFoldRuns)) {
    const FoldRun& run = *std::prev(after);
    const char32_t offset = c - run.first;
    // A run covers count characters stride apart from first: with first 100, stride 2 and count 3
    // it holds 100, 102 and 104, so 101 (offset 1) and 106 (offset 6, index 3) fall through
    // unchanged.
    if (offset % run.stride == 0 && offset / run.stride < run.count) {
      out += static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
      return;
    }
  }
  out += c;
}

}  // namespace

std::u32string foldCase(std::string_view text) {
  std::u32string folded;
  folded.reserve(text.size());
  for (const char32_t c : decodeName(text)) appendFolded(folded, c);
  return folded;
}

}  // namespace flowmap::geo
