#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"

namespace flowmap {

// Several maps in one stream, one per count column of a table (a year each, say), for a page
// that steps through them. Each map is a plain .flm map after a line "=column NAME"; comment
// and blank lines may come before the first. Such a line has no comma, and the .flm reader
// refuses a line without one, so no file that reads as one map today is taken for several. A stream
// of one column is a plain map, with no such line.
struct ColumnMap {
  std::string name;
  // The column's map, its lines where the stream has them: the lines before it are left
  // blank, so the reader's messages name the stream's own line numbers.
  std::string text;
};

// Appends the line that starts a column's map. A comma in the name becomes a semicolon and a
// line break a space, so the line stays one line that no .flm reader takes for a place.
void appendColumnLine(std::string& out, std::string_view name);

// True when text starts (after comment and blank lines) with a column's line.
bool isColumnStream(std::string_view text);

// The columns of a stream that isColumnStream; an empty column name is an error naming the
// file and the line.
std::optional<LoadError> splitColumnStream(std::string_view text, const std::string& fileName,
                                           std::vector<ColumnMap>& columns);

// The largest of the columns' total flows (the sum of every destination's flow), so every
// column can be drawn with the same widths; 0 when no column reads.
double largestColumnTotal(const std::vector<ColumnMap>& columns);

}  // namespace flowmap
