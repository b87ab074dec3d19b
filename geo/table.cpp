/*
 * Reads a table whose cells are all text, either from delimited text or from the first layer of a
 * vector dataset that GDAL/OGR opens. readTable picks the route. Standard input and pipes are read
 * whole, gunzipped when their first bytes say so, and passed to parseTextTable. So are files with
 * a text-table name and files GDAL's CSV driver opens; every other file goes to readOgrLayer. Both
 * readers fill one TableBuilder, which appends each cell's text to one buffer, records where the
 * cell ends, turns the first record into column names and takes blank records back. Points of an
 * OGR layer are taken to longitude and latitude through LonLatTransform, which checks each point
 * with a round trip.
 */
#include "geo/table.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "geo/gdal_support.h"
#include "scene/text_codec.h"

namespace flowmap::geo {

namespace {

// Only space and tab count as blank; line ends are left to the parsers that call this.
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// Returns a view into the caller's text, so it must not outlive that text; a cell of blanks alone
// becomes empty, which is how parse spots a blank line.
std::string_view trimCell(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

LoadError recordError(const std::string& path, bool hasLines, int where,
                      const std::string& message) {
  // With hasLines the number becomes the error's line; otherwise the line is 0 and the number
  // moves into the message, so where 7 gives "feature 7: " before the message.
  if (hasLines) return LoadError{path, where, message};
  return LoadError{path, 0, "feature " + std::to_string(where) + ": " + message};
}

// Fills a Table cell by cell; a record that turns out blank, or the header, is taken back.
class TableBuilder {
 public:
  explicit TableBuilder(const std::string& path) { table_.path_ = path; }

  // The number of cells so far: a parser saves it before a record to count that record's fields
  // and to take them back.
  std::size_t mark() const { return table_.cellEnds_.size(); }
  std::size_t textSize() const { return table_.text_.size(); }
  void appendToCell(std::string_view text) { table_.text_.append(text); }
  // Offsets are 32-bit, which is why every reader holds the text under kMaxTableBytes.
  void endCell() { table_.cellEnds_.push_back(static_cast<std::uint32_t>(table_.text_.size())); }
  std::string_view cellAt(std::size_t index) const {
    // Cell i spans from the end of cell i-1 (or 0) to its own end: with ends {3, 3, 8}, cell 1 is
    // empty and cell 2 is text_[3, 8).
    const std::size_t begin = index == 0 ? 0 : table_.cellEnds_[index - 1];
    return std::string_view(table_.text_).substr(begin, table_.cellEnds_[index] - begin);
  }
  // Drops the cells from index on.
  void rollBack(std::size_t index) {
    // Cutting the text back to the end of cell index-1 drops the bytes and their ends together, so
    // the two stay in step.
    table_.text_.resize(index == 0 ? 0 : table_.cellEnds_[index - 1]);
    table_.cellEnds_.resize(index);
  }
  // The cells from index on become the column names.
  void takeHeader(std::size_t index, bool trimNames);
  // Rows are not stored apart from cells: Table::cell takes row * columnCount + column, so exactly
  // columnCount cells must have ended since the previous row.
  void endRow(int line) {
    table_.rowLines_.push_back(line);
    ++table_.rowCount_;
  }
  // rowError then names "feature N" instead of a line.
  void setFeatureNumbers() { table_.hasLines_ = false; }
  void setGeometry(Table::Geometry kind, std::string name) {
    table_.geometry_ = kind;
    table_.geometryName_ = std::move(name);
  }
  // One pair per row, filled only by the OGR reader; text tables leave both vectors empty.
  void addPoint(double x, double y) {
    table_.pointX_.push_back(x);
    table_.pointY_.push_back(y);
  }
  // Leaves the builder holding a moved-from table, so it is called once, after the last row.
  Table take() { return std::move(table_); }

 private:
  Table table_;
};

namespace {

// The text matches kMaxTableBytes, which is 512 << 20 bytes.
constexpr const char* kTooLarge = "is larger than 512 MiB";

// The line of the byte at pos: every CR, LF or CRLF before it ends one line.
int lineAt(std::string_view text, std::size_t pos) {
  int line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// UTF-16 (after its byte-order mark) as UTF-8; an error names the line of a broken character.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian,
                                       const std::string& path, LoadError& error) {
  std::string out;
  out.reserve(bytes.size());
  // The 16-bit unit at i, high byte first when bigEndian: bytes 00 41 give U+0041 big-endian and
  // U+4100 little-endian.
  const auto unit = [&](std::size_t i) {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  const auto fail = [&](const char* what) {
    // The line named is the one the broken character would have been on, counted in the UTF-8
    // written so far.
    error = LoadError{path, lineAt(out, out.size()), what};
    return std::nullopt;
  };
  if (bytes.size() % 2 != 0) {
    // No line is named, since the fault is the length of the whole text.
    error = LoadError{path, 0, "UTF-16 text with an odd number of bytes"};
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00) {
      // A high surrogate needs a low one after it; i + 2 >= size means no unit follows.
      if (i + 2 >= bytes.size()) return fail("a broken UTF-16 character (a lone surrogate)");
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) {
        return fail("a broken UTF-16 character (a lone surrogate)");
      }
      // D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low unit; the loop's own step then moves past it.
      i += 2;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return fail("a broken UTF-16 character (a lone surrogate)");
    }
    appendUtf8(out, c);
  }
  return out;
}

// Of comma, tab and semicolon, the one the first record uses most outside quotes.
char sniffSeparator(std::string_view text) {
  std::size_t commas = 0, tabs = 0, semicolons = 0;
  bool quoted = false;
  for (char c : text) {
    // A doubled quote toggles twice and leaves the state as it was; a line break inside quotes
    // does not stop the count, so a header with quoted multi-line names is counted whole.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    commas += c == ',';
    tabs += c == '\t';
    semicolons += c == ';';
  }
  // A tie goes to comma, and tab beats semicolon: 1 comma, 2 tabs and 2 semicolons give tab; 2
  // commas and 2 tabs give comma, as does a line with no separator at all.
  if (tabs > commas && tabs >= semicolons) return '\t';
  if (semicolons > commas && semicolons > tabs) return ';';
  return ',';
}

// Walks text_ with pos_ and line_ as its cursor; parse calls record once per record, and each
// record call leaves pos_ at the start of the next line or at the end of the text.
class TextTableParser {
 public:
  TextTableParser(std::string_view text, const std::string& path)
      : text_(text), path_(path), builder_(path), separator_(sniffSeparator(text)) {}

  std::optional<Table> parse(LoadError& error) {
    bool haveHeader = false;
    std::size_t columns = 0;
    while (pos_ < text_.size()) {
      // Saved before the record, because a quoted field can span lines and a row's errors name the
      // line where it starts.
      const int line = line_;
      const std::size_t start = builder_.mark();
      bool quoted = false;
      if (!record(quoted)) {
        // record returns false only after fail has filled error_.
        error = *error_;
        return std::nullopt;
      }
      const std::size_t fields = builder_.mark() - start;
      // One unquoted cell that trims to empty is a blank line; a lone "" sets quoted and stays a
      // record.
      if (fields == 1 && !quoted && trimCell(builder_.cellAt(start)).empty()) {
        builder_.rollBack(start);  // a blank line
        continue;
      }
      if (!haveHeader) {
        // The first record that is not blank becomes the header, so blank lines above it are
        // skipped too.
        builder_.takeHeader(start, true);
        haveHeader = true;
        columns = fields;
        continue;
      }
      // Surplus fields are allowed only if blank: with 3 columns, "a,b,c,," has 5 fields and is
      // cut back to 3, while "a,b,c,d" is an error.
      if (fields > columns) {
        for (std::size_t i = start + columns; i < start + fields; ++i) {
          if (!trimCell(builder_.cellAt(i)).empty()) {
            error = LoadError{path_, line, fieldCountMessage(fields, columns)};
            return std::nullopt;
          }
        }
        builder_.rollBack(start + columns);
      } else if (fields < columns) {
        error = LoadError{path_, line, fieldCountMessage(fields, columns)};
        return std::nullopt;
      }
      builder_.endRow(line);
    }
    Table table = builder_.take();
    // Reached with text of nothing but blank lines, or no text at all.
    if (!haveHeader) {
      error = LoadError{path_, 0, "is empty: no header line naming the columns"};
      return std::nullopt;
    }
    if (table.rowCount() == 0) {
      error = LoadError{path_, 0, "has a header but no rows below it"};
      return std::nullopt;
    }
    return table;
  }

 private:
  std::string_view text_;
  // Held by reference, so the path must outlive the parser; parseTextTable builds the parser as a
  // temporary.
  const std::string& path_;
  TableBuilder builder_;
  // Chosen once, from the text's first line.
  char separator_;
  std::size_t pos_ = 0;
  // Advanced by skipLineEnd and by line breaks inside quoted fields.
  int line_ = 1;
  // Set by fail, copied out by parse.
  std::optional<LoadError> error_;

  static std::string fieldCountMessage(std::size_t fields, std::size_t columns) {
    return "this row has " + std::to_string(fields) + " field(s), the header names " +
           std::to_string(columns) + " column(s)";
  }

  bool fail(int line, std::string message) {
    // Returns false so that callers can end with return fail(...).
    error_ = LoadError{path_, line, std::move(message)};
    return false;
  }

  // Past a line end at pos_, if there is one; counts the line.
  bool skipLineEnd() {
    // Returns false at the end of the text, so the last line needs no line end; a CRLF counts as
    // one line.
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == '\n') {
      ++pos_;
    } else if (text_[pos_] == '\r') {
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else {
      return false;
    }
    ++line_;
    return true;
  }

  // One record, its cells appended; false with error_ set on a malformed one.
  bool record(bool& anyQuoted) {
    for (;;) {
      std::size_t at = pos_;
      while (at < text_.size() && text_[at] != separator_ && isBlank(text_[at])) ++at;
      if (at < text_.size() && text_[at] == '"') {
        anyQuoted = true;
        pos_ = at + 1;
        if (!quotedField()) return false;
      } else if (!unquotedField()) {
        return false;
      }
      builder_.endCell();
      // After either field reader, pos_ rests on a separator, a line end or the end of the text.
      if (pos_ < text_.size() && text_[pos_] == separator_) {
        ++pos_;
        continue;
      }
      skipLineEnd();
      return true;
    }
  }

  bool unquotedField() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Bytes are taken as they are, blanks included; trimming is left to whoever reads the cell.
      if (c == separator_ || c == '\n' || c == '\r') break;
      if (c == '"') {
        return fail(line_,
                    "a quote inside a field that does not start with one (quote the whole field "
                    "and write the quote twice: \"5\"\" Tower\")");
      }
      ++pos_;
    }
    builder_.appendToCell(text_.substr(start, pos_ - start));
    return true;
  }

  // From just after the opening quote to just after what follows the closing one.
  bool quotedField() {
    const int startLine = line_;
    for (;;) {
      // The text between quotes is appended in chunks; an unclosed field names the line it started
      // on, not the line reached.
      const std::size_t quote = text_.find('"', pos_);
      if (quote == std::string_view::npos) {
        return fail(startLine, "a quoted field that starts on this line is never closed");
      }
      const std::string_view chunk = text_.substr(pos_, quote - pos_);
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        // Counts line breaks as lineAt does: a CR, or an LF not after a CR. A chunk is bounded by
        // quotes, so no CRLF is split between chunks.
        if (chunk[i] == '\r' || (chunk[i] == '\n' && (i == 0 || chunk[i - 1] != '\r'))) ++line_;
      }
      builder_.appendToCell(chunk);
      pos_ = quote + 1;
      // A doubled quote adds one quote to the cell, and the search goes on.
      if (pos_ < text_.size() && text_[pos_] == '"') {
        builder_.appendToCell("\"");
        ++pos_;
        continue;
      }
      break;
    }
    while (pos_ < text_.size() && text_[pos_] != separator_ && isBlank(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] != separator_ && text_[pos_] != '\n' &&
        text_[pos_] != '\r') {
      return fail(line_,
                  "text after the closing quote of a field (a quote inside a quoted field is "
                  "written twice)");
    }
    return true;
  }
};

}  // namespace

// Names are copied out as strings, so taking the header cells back cannot harm them, and the first
// row's first cell then starts at offset 0.
void TableBuilder::takeHeader(std::size_t index, bool trimNames) {
  for (std::size_t i = index; i < mark(); ++i) {
    const std::string_view name = cellAt(i);
    table_.columns_.emplace_back(trimNames ? trimCell(name) : name);
  }
  rollBack(index);
}

std::optional<Table> parseTextTable(std::string_view bytes, const std::string& path,
                                    LoadError& error) {
  std::string decoded;
  // A UTF-8 byte-order mark is dropped.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // The first byte of the mark gives the byte order.
    const bool bigEndian = bytes[0] == '\xFE';
    auto text = utf16ToUtf8(bytes.substr(2), bigEndian, path, error);
    if (!text) return std::nullopt;
    decoded = std::move(*text);
    // bytes now views decoded, which lives until the parse below has finished.
    bytes = decoded;
  }
  // Checked after decoding, so the limit applies to the UTF-8 text the parser sees.
  if (bytes.size() > kMaxTableBytes) {
    error = LoadError{path, 0, kTooLarge};
    return std::nullopt;
  }
  // A NUL byte here usually means UTF-16 without its mark; the error names its line.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    error = LoadError{path, lineAt(bytes, nul),
                      "holds a NUL byte: not a text table (UTF-16 needs its byte-order mark)"};
    return std::nullopt;
  }
  return TextTableParser(bytes, path).parse(error);
}

namespace {

// Folds only the text's ASCII capitals, so the suffix must be given in lower case: "DATA.CSV" ends
// with ".csv".
bool endsWith(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool isTextTableName(std::string_view path) {
  // "flows.CSV.gz" counts as text; "flows.gz" alone does not.
  if (endsWith(path, ".gz")) path.remove_suffix(3);
  return endsWith(path, ".csv") || endsWith(path, ".tsv") || endsWith(path, ".txt");
}

// A stream, whole; name is for messages.
std::optional<std::string> readStream(std::FILE* file, const std::string& name, LoadError& error) {
  std::string bytes;
  char buffer[1 << 16];
  std::size_t n;
  // Reads 64 KiB at a time and stops as soon as the bytes pass the limit plus room for a
  // byte-order mark, without reading the rest of the stream.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, n);
    if (bytes.size() > kMaxTableBytes + 4) {  // room for a byte-order mark
      error = LoadError{name, 0, kTooLarge};
      return std::nullopt;
    }
  }
  // fread also returns 0 at end of file; ferror tells a failed read apart from that.
  if (std::ferror(file) != 0) {
    error = LoadError{name, 0, "cannot read file: " + std::string(std::strerror(errno))};
    return std::nullopt;
  }
  return bytes;
}

// A plain file, whole.
std::optional<std::string> readPlainBytes(const std::string& path, LoadError& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = LoadError{path, 0, "cannot open file: " + std::string(std::strerror(errno))};
    return std::nullopt;
  }
  auto bytes = readStream(file, path, error);
  // The file is closed whether or not the read succeeded.
  std::fclose(file);
  return bytes;
}

// gzip data through GDAL's /vsigzip/: from the file at vsiPath, named name in messages.
std::optional<std::string> readGzipBytes(const std::string& vsiPath, const std::string& name,
                                         LoadError& error) {
  ensureGdalRegistered();
  // Its lastError supplies the reason given when the open fails.
  GdalErrorCapture quiet;
  VSILFILE* file = VSIFOpenL(("/vsigzip/" + vsiPath).c_str(), "rb");
  if (file == nullptr) {
    const std::string why = quiet.lastError();
    error = LoadError{name, 0, "cannot open file: " + (why.empty() ? "not gzip data" : why)};
    return std::nullopt;
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    // A read shorter than the buffer ends the loop, whether at the end or on an error; the error
    // is told apart after closing.
    const std::size_t n = VSIFReadL(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, n);
    if (bytes.size() > kMaxTableBytes + 4) {
      VSIFCloseL(file);
      error = LoadError{name, 0, std::string(kTooLarge) + " when decompressed"};
      return std::nullopt;
    }
    if (n < sizeof buffer) break;
  }
  VSIFCloseL(file);
  // A broken or cut-short stream is an error, never a table that ends early.
  if (CPLGetLastErrorType() >= CE_Failure) {
    error = LoadError{name, 0, "cannot read file: the gzip data is broken or cut short"};
    return std::nullopt;
  }
  return bytes;
}

// Bytes read whole from a stream, decompressed when they are gzip data: a pipe has no name
// to tell.
std::optional<std::string> gunzipIfCompressed(std::string bytes, const std::string& name,
                                              LoadError& error) {
  // Data not starting with the two gzip bytes is returned unchanged.
  if (!bytes.starts_with("\x1F\x8B")) return bytes;
  // Each call gets its own /vsimem/ name; the counter is atomic, so calls on different threads do
  // not collide.
  static std::atomic<unsigned> serial{0};
  const std::string memory = "/vsimem/flowmap-table-" + std::to_string(serial++) + ".gz";
  // FALSE leaves the buffer owned by bytes, which outlives the memory file until the VSIUnlink
  // below.
  VSILFILE* file = VSIFileFromMemBuffer(memory.c_str(), reinterpret_cast<GByte*>(bytes.data()),
                                        bytes.size(), FALSE);
  if (file == nullptr) {
    error = LoadError{name, 0, "cannot read file: the gzip data cannot be opened"};
    return std::nullopt;
  }
  // Only the handle is closed; the memory file stays under its name for /vsigzip/ to open.
  VSIFCloseL(file);
  auto text = readGzipBytes(memory, name, error);
  VSIUnlink(memory.c_str());
  return text;
}

const char* geometryName(OGRwkbGeometryType type) {
  // wkbFlatten drops Z and M, so a 3D line is named "lines" too; points are handled by the caller
  // and never reach this.
  switch (wkbFlatten(type)) {
    case wkbLineString:
    case wkbMultiLineString:
      return "lines";
    case wkbPolygon:
    case wkbMultiPolygon:
      return "polygons";
    case wkbMultiPoint:
      return "multipoints";
    default:
      return "shapes other than points";
  }
}

// From a layer's coordinate system to longitude and latitude, for points that lie where the
// system has a place for them. PROJ wraps a longitude however far out it is, by steps that
// take seconds for 1e16, and puts a latitude past a pole on it: a point is first checked
// against a bound in the system's own units, then taken there and back again.
class LonLatTransform {
 public:
  explicit LonLatTransform(const OGRSpatialReference& layer)
      : forward_(transformToLonLat(layer)), geographic_(layer.IsGeographic() != 0) {
    // The inverse is used for the round trip in apply; it can be null, and apply then refuses
    // every point.
    if (forward_) inverse_.reset(forward_->GetInverse());
    const double metres = geographic_ ? 1.0 : layer.GetLinearUnits();
    // A metre-based limit in the layer's units: a unit of 1000 metres gives 1e6. A unit that is
    // not finite or not positive keeps 1e9.
    if (!geographic_ && std::isfinite(metres) && metres > 0.0) limit_ = kPlaneLimitMetres / metres;
  }

  bool usable() const { return forward_ != nullptr; }

  // Takes x and y to longitude and latitude; or why the point has none.
  std::optional<std::string> apply(double& x, double& y) const {
    const std::string given = "the point (" + numberText(x) + ", " + numberText(y) + ")";
    if (!std::isfinite(x) || !std::isfinite(y)) return given + " is not a finite position";
    // The check runs before PROJ sees the point. 540 degrees lets a longitude be off by one and a
    // half turns; a latitude past a pole is refused.
    if (geographic_ ? std::fabs(x) > kLongitudeLimit || std::fabs(y) > 90.0
                    : std::fabs(x) > limit_ || std::fabs(y) > limit_) {
      return given + (geographic_ ? " is beyond 540 degrees of longitude or 90 of latitude"
                                  : " is more than a million kilometres (" + numberText(limit_) +
                                        " of its units) from its coordinate system's origin");
    }
    double lon = x, lat = y, backX = x, backY = y;
    const bool there =
        forward_->Transform(1, &lon, &lat) != 0 && std::isfinite(lon) && std::isfinite(lat);
    if (there) {
      backX = lon;
      backY = lat;
    }
    const bool back = there && inverse_ && inverse_->Transform(1, &backX, &backY) != 0;
    // Geographic systems may give a longitude a turn away; planes must come back within
    // rounding.
    const double dx = geographic_ ? std::remainder(backX - x, 360.0) : backX - x;
    // Relative, with a floor of 1: a point at (500000, 4000000) may drift by 4 units.
    const double tolerance = 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)});
    // Written as !(a <= b) so that a NaN difference is refused too.
    if (!back || !(std::fabs(dx) <= tolerance) || !(std::fabs(backY - y) <= tolerance)) {
      return given + " lies outside the area its coordinate system can take to longitude " +
             "and latitude" +
             (there ? " (it would land at " + numberText(lon) + ", " + numberText(lat) + ")"
                    : std::string());
    }
    // x and y change only when the point passes every check.
    x = lon;
    y = lat;
    return std::nullopt;
  }

 private:
  // A million kilometres: no map projection puts a place on Earth further out.
  static constexpr double kPlaneLimitMetres = 1e9;
  static constexpr double kLongitudeLimit = 540.0;
  std::unique_ptr<OGRCoordinateTransformation> forward_;
  std::unique_ptr<OGRCoordinateTransformation> inverse_;
  bool geographic_;
  double limit_ = kPlaneLimitMetres;
};

std::optional<Table> readOgrLayer(const std::string& path, GDALDataset& dataset, LoadError& error) {
  if (dataset.GetLayerCount() < 1) {
    error = LoadError{path, 0, "holds no table"};
    return std::nullopt;
  }
  // Only the first layer is read.
  OGRLayer& layer = *dataset.GetLayer(0);
  TableBuilder builder(path);
  builder.setFeatureNumbers();
  OGRFeatureDefn* definition = layer.GetLayerDefn();
  const int fields = definition->GetFieldCount();
  // Field names become a header record and go through takeHeader, as in a text table.
  for (int i = 0; i < fields; ++i) {
    builder.appendToCell(definition->GetFieldDefn(i)->GetNameRef());
    builder.endCell();
  }
  builder.takeHeader(0, true);

  std::optional<LonLatTransform> toLonLat;
  // A layer with no spatial reference keeps its coordinates as they are.
  if (layer.GetSpatialRef() != nullptr) toLonLat.emplace(*layer.GetSpatialRef());
  // A system with no way to longitude and latitude: its numbers are taken as they are.
  if (toLonLat && !toLonLat->usable()) toLonLat.reset();
  bool anyPoint = false;
  std::optional<OGRwkbGeometryType> other;
  int feature = 0;
  layer.ResetReading();
  // The count runs from 1 in reading order; messages use it, not the feature's own id.
  for (const auto& f : layer) {
    ++feature;
    for (int i = 0; i < fields; ++i) {
      // An unset or null field gives an empty cell, but the cell is still ended, so each row keeps
      // one cell per column.
      if (f->IsFieldSetAndNotNull(i)) builder.appendToCell(f->GetFieldAsString(i));
      builder.endCell();
    }
    // A feature with no point keeps NaN for both coordinates.
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = x;
    const OGRGeometry* geometry = f->GetGeometryRef();
    if (geometry != nullptr && !geometry->IsEmpty()) {
      // Flattened, so points with Z or M count as points; the z value is dropped.
      if (wkbFlatten(geometry->getGeometryType()) == wkbPoint) {
        anyPoint = true;
        x = geometry->toPoint()->getX();
        y = geometry->toPoint()->getY();
        if (toLonLat) {
          if (auto problem = toLonLat->apply(x, y)) {
            error = recordError(path, false, feature, *problem);
            return std::nullopt;
          }
        }
      } else if (!other) {
        // Only the first kind of non-point geometry is kept, to name in messages.
        other = geometry->getGeometryType();
      }
    }
    builder.addPoint(x, y);
    builder.endRow(feature);
    // Cells are found by 32-bit offsets; real layers are far below this.
    if (builder.textSize() > kMaxTableBytes) {
      error = LoadError{path, 0, "holds more than 512 MiB of text"};
      return std::nullopt;
    }
  }
  // Any non-point geometry makes the layer Other even when it also has points; with neither, the
  // geometry stays None.
  if (other) {
    builder.setGeometry(Table::Geometry::Other, geometryName(*other));
  } else if (anyPoint) {
    builder.setGeometry(Table::Geometry::Points, "points");
  }
  Table table = builder.take();
  if (table.rowCount() == 0) {
    error = LoadError{path, 0, "holds no features"};
    return std::nullopt;
  }
  return table;
}

}  // namespace

std::optional<Table> readTable(const std::string& path, LoadError& error) {
  if (path == "-") {
    const std::string name(kStandardInputName);
    auto bytes = readStream(stdin, name, error);
    if (bytes) bytes = gunzipIfCompressed(std::move(*bytes), name, error);
    if (!bytes) return std::nullopt;
    return parseTextTable(*bytes, name, error);
  }
  // Checked first, so that a missing file is not reported as one OGR cannot read.
  struct stat info {};
  // stat errno gives the reason, such as a missing file.
  if (::stat(path.c_str(), &info) != 0) {
    error = LoadError{path, 0, "cannot open file: " + std::string(std::strerror(errno))};
    return std::nullopt;
  }
  const bool regular = S_ISREG(info.st_mode);
  const auto readText = [&]() -> std::optional<Table> {
    const bool gzipName = endsWith(path, ".gz");
    // A .gz name goes through /vsigzip/; any other name is read as plain bytes, and only a
    // non-regular file is then checked for gzip bytes.
    auto bytes = gzipName ? readGzipBytes(path, path, error) : readPlainBytes(path, error);
    if (bytes && !regular && !gzipName) bytes = gunzipIfCompressed(std::move(*bytes), path, error);
    if (!bytes) return std::nullopt;
    return parseTextTable(*bytes, path, error);
  };
  // Text tables by name; and a pipe (a process substitution, standard input), which OGR
  // cannot read, is taken to be one.
  if ((regular && isTextTableName(path)) || (!regular && !S_ISDIR(info.st_mode))) {
    return readText();
  }

  ensureGdalRegistered();
  GdalErrorCapture quiet;
  DatasetPtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                       nullptr, nullptr));
  if (!dataset) {
    const std::string why = quiet.lastError();
    error = LoadError{
        path, 0,
        "cannot be read as a table: not a CSV, TSV or TXT table" +
            (why.empty() ? std::string(", nor a vector file GDAL/OGR reads") : " (" + why + ")")};
    return std::nullopt;
  }
  // Delimited text is read by our own reader whatever its name, sidecars ignored.
  GDALDriver* driver = dataset->GetDriver();
  if (driver != nullptr && std::string_view(driver->GetDescription()) == "CSV") {
    // The dataset is closed before the file is read again.
    dataset.reset();
    return readText();
  }
  return readOgrLayer(path, *dataset, error);
}

}  // namespace flowmap::geo
