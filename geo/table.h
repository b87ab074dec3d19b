#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"

namespace flowmap::geo {

// An error about one record of a table: "FILE:LINE: message" when the file has lines (line
// counts from 1), "FILE: feature N: message" for the Nth feature of an OGR layer.
LoadError recordError(const std::string& path, bool hasLines, int where,
                      const std::string& message);

// A table read whole, every cell as text: a CSV file (our own reader) or the first layer of
// any other vector file GDAL/OGR reads. Rows are the records below the header.
class Table {
 public:
  const std::string& path() const { return path_; }
  // Column names as the header writes them, surrounding spaces removed.
  const std::vector<std::string>& columns() const { return columns_; }
  std::size_t columnCount() const { return columns_.size(); }
  std::size_t rowCount() const { return rowCount_; }

  // The cell's text as the file holds it (quotes of a quoted field removed, doubled quotes
  // made single); surrounding spaces are kept.
  std::string_view cell(std::size_t row, std::size_t column) const {
    const std::size_t index = row * columns_.size() + column;
    const std::size_t begin = index == 0 ? 0 : cellEnds_[index - 1];
    return std::string_view(text_).substr(begin, cellEnds_[index] - begin);
  }

  // Where a row stands, for messages: the line of a text table on which the row starts
  // (lines count from 1, every CR, LF or CRLF ends one), or the number of an OGR feature.
  int rowLine(std::size_t row) const { return rowLines_[row]; }
  bool hasLines() const { return hasLines_; }
  // An error about a row ("FILE:LINE: message", or "FILE: feature N: message").
  LoadError rowError(std::size_t row, const std::string& message) const {
    return recordError(path_, hasLines_, rowLines_[row], message);
  }
  LoadError fileError(const std::string& message) const { return LoadError{path_, 0, message}; }

  // The geometry of an OGR layer: Points (x longitude, y latitude; NaN for a feature without
  // one), or some other kind, named for messages ("polygons", "lines"), that gives no places.
  enum class Geometry { None, Points, Other };
  Geometry geometry() const { return geometry_; }
  const std::string& geometryName() const { return geometryName_; }
  double pointX(std::size_t row) const { return pointX_[row]; }
  double pointY(std::size_t row) const { return pointY_[row]; }

 private:
  friend class TableBuilder;
  std::string path_;
  std::vector<std::string> columns_;
  std::size_t rowCount_ = 0;
  std::string text_;                     // every cell's text, one after the other
  std::vector<std::uint32_t> cellEnds_;  // where each cell ends in text_, row by row
  std::vector<int> rowLines_;
  bool hasLines_ = true;
  Geometry geometry_ = Geometry::None;
  std::string geometryName_;
  std::vector<double> pointX_;
  std::vector<double> pointY_;
};

// A cell's text without the spaces and tabs around it: how ids, names and numbers are read.
std::string_view trimCell(std::string_view text);

// The largest table text, after decompression: beyond it a file is refused rather than read
// into memory. Real origin-destination tables are a few megabytes.
inline constexpr std::size_t kMaxTableBytes = std::size_t{512} << 20;

// Reads bytes as a delimited text table. The separator is the one of comma, tab and semicolon
// that the header line uses most (a comma on a tie). Quoting follows RFC 4180: a field in
// double quotes may hold separators, line breaks and doubled quotes; spaces around a quoted
// field are allowed. A UTF-8 byte-order mark is skipped and UTF-16 with a byte-order mark is
// read as UTF-16. Lines end with CR, LF or CRLF; blank lines are skipped. Errors, naming the
// line: a NUL byte, a quote inside an unquoted field or text after a closing quote, a quoted
// field that never closes, and a row with more or fewer fields than the header (extra fields
// that are empty are allowed). A file with no header, or no row below it, is an error too.
std::optional<Table> parseTextTable(std::string_view bytes, const std::string& path,
                                    LoadError& error);

// How messages name standard input.
inline constexpr std::string_view kStandardInputName = "<stdin>";

// Reads a table from a file: .csv, .tsv and .txt files (also gzip-compressed, ending in .gz)
// with parseTextTable, so sidecar files (.csvt, .prj) never change how they are read; any
// other file through OGR, its first layer, a point layer's points taken to longitude and
// latitude. "-" is standard input and a pipe is read as a text table, gzip data recognised by
// its first bytes. A point outside the area its layer's coordinate system can take to
// longitude and latitude (beyond about a million kilometres from its origin, or one that does
// not come back to itself) is an error naming the feature.
std::optional<Table> readTable(const std::string& path, LoadError& error);

}  // namespace flowmap::geo
