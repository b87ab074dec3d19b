#include "data/column_stream.h"

#include <algorithm>

namespace flowmap {

namespace {

constexpr std::string_view kColumnLine = "=column ";

// Calls visit(line, number) for every line (its line break and a carriage return taken off)
// until it returns false.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  int number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line, ++number, pos)) return;
    pos = end + 1;
  }
}

// A column's line: a place's line always has a comma, and such a line none.
bool columnLine(std::string_view line) {
  return line.starts_with(kColumnLine) && line.find(',') == std::string_view::npos;
}

bool blankOrComment(std::string_view line) {
  const bool blank = std::all_of(line.begin(), line.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  });
  return blank || line.front() == '#';
}

}  // namespace

void appendColumnLine(std::string& out, std::string_view name) {
  out += kColumnLine;
  for (const char c : name) out += c == ',' ? ';' : c == '\n' || c == '\r' ? ' ' : c;
  out += '\n';
}

bool isColumnStream(std::string_view text) {
  bool found = false;
  forEachLine(text, [&](std::string_view line, int, std::size_t) {
    if (blankOrComment(line)) return true;
    found = columnLine(line);
    return false;
  });
  return found;
}

std::optional<LoadError> splitColumnStream(std::string_view text, const std::string& fileName,
                                           std::vector<ColumnMap>& columns) {
  columns.clear();
  std::optional<LoadError> error;
  std::size_t start = 0;  // where the open column's lines start in text
  int startLine = 0;
  const auto close = [&](std::size_t end) {
    if (columns.empty()) return;
    // The lines before the column blank, so messages keep the stream's line numbers.
    std::string& body = columns.back().text;
    body.assign(static_cast<std::size_t>(startLine), '\n');
    body.append(text.substr(start, end - start));
  };
  forEachLine(text, [&](std::string_view line, int number, std::size_t pos) {
    if (!columnLine(line)) return true;
    close(pos);
    std::string name(line.substr(kColumnLine.size()));
    if (name.empty()) {
      error = LoadError{fileName, number, "a column line names no column"};
      return false;
    }
    columns.push_back({std::move(name), {}});
    const std::size_t end = text.find('\n', pos);
    start = end == std::string_view::npos ? text.size() : end + 1;
    startLine = number;
    return true;
  });
  if (error) return error;
  close(text.size());
  return std::nullopt;
}

double largestColumnTotal(const std::vector<ColumnMap>& columns) {
  double largest = 0.0;
  for (const ColumnMap& column : columns) {
    DataSet data;
    if (data.loadFromText(column.text, {})) continue;
    double total = 0.0;
    for (const FlowNode* node : data.destinations()) total += static_cast<double>(node->flow);
    largest = std::max(largest, total);
  }
  return largest;
}

}  // namespace flowmap
