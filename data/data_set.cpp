/*
 * Reads .flm map text into a DataSet: blank lines and lines starting with '#' are skipped, a line
 * starting with 'e' sets edge routing, the first data line is the source (name, x, y) and every
 * later one a destination (name, x, y, flow). Files are read whole into memory by readMapText,
 * which reports the first tenth of the reading stage; loadFromStream maps loadFromText's progress
 * onto the other nine tenths. Loading builds a fresh DataSet and moves it in only on success, with
 * nodes and boxes made in its arena and placeLines_ running parallel to source-then-destinations.
 */
#include "data/data_set.h"

#include <locale.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flowmap {

std::string LoadError::toString() const {
  if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
  return file + ": " + message;
}

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the longest prefix that forms a decimal number (sign, digits with an optional
// point, optional exponent), or 0 when there is none.
std::size_t decimalPrefix(std::string_view s) {
  // Examples: "12.5e3x" gives 6, "-.5" gives 3, "3e+" gives 1 (no exponent digit, so the 'e' is
  // left out), and "-" or "." gives 0.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      while (j < s.size() && isDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Only picks the error message; decimalPrefix already rejects these words since they hold no
// digits. Any case after one optional sign matches, so "-NaN", "Infinity" and also "info" count.
bool startsWithNonFinite(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.size() < 3) return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const std::string head{lower(s[0]), lower(s[1]), lower(s[2])};
  return head == "inf" || head == "nan";
}

// Converts in the C locale whatever locale the process runs in (the viewer's Qt sets the
// user's), so a decimal point is always a point.
double toDouble(const std::string& text) {
  // Made once and kept for the process; no end pointer is needed because the text was already cut
  // to its decimal prefix.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, cLocale);
}

// Every place gets a box of this half size, centred on its position.
constexpr float kHalfSize = 0.6f;

// Parses the fields of one data line, keeping only the first error so the message names the field
// that went wrong first.
struct LineParser {
  const std::string& file;
  int lineNumber;
  std::string_view line;
  std::optional<LoadError> error;

  void fail(std::string message) {
    if (!error) error = LoadError{file, lineNumber, std::move(message)};
  }

  // Reads the number that follows the given comma, like atof: white space skipped, the
  // longest decimal prefix taken, anything after it ignored.
  float number(std::size_t comma, const char* field) {
    // The field starts after its comma; because only the decimal prefix is read, the next comma
    // and anything else after the number are ignored, so " 3.5abc" reads as 3.5.
    std::string_view text = line.substr(comma + 1);
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    const std::size_t length = decimalPrefix(text);
    if (length == 0) {
      fail(startsWithNonFinite(text) ? std::string("field \"") + field + "\" is not a finite number"
                                     : std::string("field \"") + field + "\" holds no number");
      return 0.0f;
    }
    const double value = toDouble(std::string(text.substr(0, length)));
    const auto stored = static_cast<float>(value);
    if (!std::isfinite(stored)) {
      fail(std::string("field \"") + field + "\" is too large for a 32-bit float");
      return 0.0f;
    }
    // Flows are exempt from the coordinate bound; they are bounded by their sum against
    // maxTotalFlow instead.
    if (std::string_view(field) != "flow" && std::fabs(stored) > maxCoordinate) {
      fail(std::string("field \"") + field +
           "\" is beyond 1e18 in magnitude, where the layout's distances would overflow");
      return 0.0f;
    }
    return stored;
  }
};

}  // namespace

std::optional<LoadError> DataSet::load(const std::string& path, const ProgressCallback& progress) {
  // Binary mode keeps "\r\n" intact; loadFromText strips the '\r' itself. The file is closed
  // whatever the result.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return LoadError{path, 0, std::string("cannot open file: ") + std::strerror(errno)};
  auto error = loadFromStream(f, path, progress);
  std::fclose(f);
  return error;
}

std::optional<LoadError> readMapText(std::FILE* f, const std::string& path, std::string& text,
                                     const ProgressCallback& progress) {
  // The size is only a guess (the file may grow, or be a pipe); it spares the regrowing copies
  // and tells how far the reading has come.
  struct stat info {};
  double expected = 0.0;
  // A failed fstat or a zero size (a pipe, say) leaves expected at 0, so the reading share stays
  // at 0 until the text is parsed.
  if (fstat(fileno(f), &info) == 0 && info.st_size > 0) {
    expected = static_cast<double>(info.st_size);
    // Capped at one byte over the limit, the most the check below lets the text reach before
    // refusing.
    text.reserve(std::min(static_cast<std::size_t>(info.st_size), maxFileSize + 1));
  }
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    // Checked after each append, so the text may pass the limit by under one buffer before the
    // refusal.
    if (text.size() > maxFileSize) return LoadError{path, 0, "file is larger than 512 MiB"};
    // Reading the bytes is the first tenth of the stage, making nodes of them the rest.
    const double read =
        expected > 0.0 ? std::min(1.0, static_cast<double>(text.size()) / expected) : 0.0;
    // With 1000 bytes expected and 500 read, this reports 0.05.
    if (!goOn(progress, LoadStage::Reading, 0.1 * read)) {
      return LoadError{path, 0, "cancelled", true};
    }
  }
  // fread returns 0 both at the end and on a failure; ferror tells them apart.
  if (std::ferror(f) != 0) {
    return LoadError{path, 0, std::string("cannot read file: ") + std::strerror(errno)};
  }
  return std::nullopt;
}

std::optional<LoadError> readMapFile(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return LoadError{path, 0, std::string("cannot open file: ") + std::strerror(errno)};
  // No progress callback here, so reading is never cancelled.
  auto error = readMapText(f, path, text);
  std::fclose(f);
  return error;
}

std::optional<LoadError> DataSet::loadFromStream(std::FILE* f, const std::string& path,
                                                 const ProgressCallback& progress) {
  std::string text;
  if (auto error = readMapText(f, path, text, progress)) return error;
  // loadFromText's fraction is rescaled: its 0.5 is reported as 0.55, after the 0.1 readMapText
  // already covered.
  if (!progress) return loadFromText(text, path);
  return loadFromText(text, path, [&progress](LoadStage stage, double fraction) {
    return progress(stage, 0.1 + 0.9 * fraction);
  });
}

std::optional<LoadError> DataSet::loadFromText(std::string_view text, const std::string& fileName,
                                               const ProgressCallback& progress) {
  // Everything is built in next so that any early return leaves this data set untouched.
  DataSet next;
  NodeArena& arena = *next.arena_;
  static constexpr const char* kSourceFields[] = {"x", "y"};
  static constexpr const char* kDestinationFields[] = {"x", "y", "flow"};

  int lineNumber = 0;
  double totalFlow = 0.0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // pos may step one past the end; a final newline then ends the loop without an extra empty
    // line, and a last line without one is still read.
    pos = end + 1;
    ++lineNumber;
    // Often enough for a prompt stop, rarely enough to cost nothing.
    if (lineNumber % 16384 == 0 &&
        !goOn(progress, LoadStage::Reading,
              std::min(1.0, static_cast<double>(pos) / static_cast<double>(text.size())))) {
      return LoadError{fileName, 0, "cancelled", true};
    }
    // Measured before the '\r' is stripped.
    if (line.size() > maxLineLength) {
      return LoadError{fileName, lineNumber, "line is longer than 1 MiB"};
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    bool blank = true;
    for (char c : line) blank = blank && isSpace(c);
    // Only a '#' in the first column marks a comment. front() is safe because a non-blank line is
    // non-empty.
    if (blank || line.front() == '#') continue;
    // Every line whose first character is 'e' is taken as this switch: "e1" turns routing on,
    // anything else off, and the last such line wins.
    if (line.front() == 'e') {
      next.edgeRouting_ = line.size() > 1 && line[1] == '1';
      continue;
    }

    const bool isSource = next.source_ == nullptr;
    const std::size_t fieldCount = isSource ? 2 : 3;
    const char* const* fieldNames = isSource ? kSourceFields : kDestinationFields;
    std::size_t commas[3];
    std::size_t found = 0;
    // Only as many commas as the line needs are sought; extra commas are ignored. The name is
    // everything before the first comma.
    for (std::size_t at = line.find(','); found < fieldCount && at != std::string_view::npos;
         at = line.find(',', at + 1)) {
      commas[found++] = at;
    }
    // fieldNames[found] names the first missing field: a source line "A,1" finds one comma and
    // reports "y".
    if (found < fieldCount) {
      return LoadError{fileName, lineNumber,
                       std::string("missing field \"") + fieldNames[found] + "\" (" +
                           (isSource ? "the source line needs: name, x, y"
                                     : "a destination line needs: name, x, y, flow") +
                           ")"};
    }
    LineParser parser{fileName, lineNumber, line, std::nullopt};
    float values[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < fieldCount; ++i)
      values[i] = parser.number(commas[i], fieldNames[i]);
    if (parser.error) return parser.error;

    const Vec2 position{values[0], values[1]};
    const BoundingBox* box = arena.makeBox(BoundingBox(position, kHalfSize, kHalfSize));
    std::string name(line.substr(0, commas[0]));
    if (isSource) {
      next.source_ = arena.makeNode(std::move(name), 0.0f, position, box, NodeKind::Source);
      next.placeLines_.push_back(lineNumber);
    } else {
      // Checked before appending, so at most maxDestinations are kept.
      if (next.destinations_.size() == maxDestinations) {
        return LoadError{fileName, lineNumber, "more than 1000000 destinations"};
      }
      // Absolute values are summed, so negative flows count toward the bound as well.
      totalFlow += std::fabs(static_cast<double>(values[2]));
      if (totalFlow > maxTotalFlow) {
        return LoadError{fileName, lineNumber,
                         "the flows add up to more than 1e37, where their sums would overflow"};
      }
      next.destinations_.push_back(
          arena.makeNode(std::move(name), values[2], position, box, NodeKind::Destination));
      next.placeLines_.push_back(lineNumber);
    }
  }
  if (!next.source_) {
    return LoadError{fileName, 0, "no data line (a map needs at least its source: name, x, y)"};
  }

  next.computeExtents();
  next.loaded_ = true;
  *this = std::move(next);
  return std::nullopt;
}

// Needs a source; the extents cover the source and every destination.
void DataSet::computeExtents() {
  const Vec2 s = source_->position;
  minX_ = maxX_ = s.x;
  minY_ = maxY_ = s.y;
  for (const FlowNode* node : destinations_) {
    const Vec2 p = node->position;
    if (p.x < minX_) minX_ = p.x;
    if (p.y < minY_) minY_ = p.y;
    if (p.x > maxX_) maxX_ = p.x;
    if (p.y > maxY_) maxY_ = p.y;
  }
}

void DataSet::relocatePlaces(const std::vector<Vec2>& positions) {
  NodeArena& arena = *arena_;
  // Each place gets a new box made in the arena rather than its old box changed.
  const auto place = [&](FlowNode* node, Vec2 position) {
    node->position = position;
    node->box = arena.makeBox(BoundingBox(position, kHalfSize, kHalfSize));
  };
  // positions[0] is the source and positions[i + 1] destination i, so positions needs at least one
  // entry more than there are destinations.
  place(source_, positions[0]);
  for (std::size_t i = 0; i < destinations_.size(); ++i) place(destinations_[i], positions[i + 1]);
  computeExtents();
}

DataSet DataSet::withDestinations(const std::vector<PlaceRecord>& destinations) const {
  // The nodes are copied into next's own arena, so the result does not share nodes with this set.
  DataSet next;
  NodeArena& arena = *next.arena_;
  const auto box = [&](Vec2 p) { return arena.makeBox(BoundingBox(p, kHalfSize, kHalfSize)); };
  if (source_ != nullptr) {
    next.source_ = arena.makeNode(source_->name, source_->flow, source_->position,
                                  box(source_->position), NodeKind::Source);
  }
  // Index 0 stays reserved for the source even when there is none, so placeLine(i + 1) still finds
  // destination i.
  next.placeLines_.push_back(placeLines_.empty() ? 0 : placeLines_[0]);
  next.destinations_.reserve(destinations.size());
  for (const PlaceRecord& place : destinations) {
    next.destinations_.push_back(arena.makeNode(place.name, place.flow, place.position,
                                                box(place.position), NodeKind::Destination));
    next.placeLines_.push_back(place.line);
  }
  // The extents are copied rather than recomputed from the new destinations.
  next.minX_ = minX_;
  next.minY_ = minY_;
  next.maxX_ = maxX_;
  next.maxY_ = maxY_;
  next.loaded_ = loaded_;
  next.edgeRouting_ = edgeRouting_;
  return next;
}

LeftOut DataSet::leaveOutBelow(float minFlow) {
  LeftOut left;
  std::size_t kept = 0;
  // Compacts in place: flows 5, 1, 3 with minFlow 2 keep 5 and 3 and report 1 destination, flow 1
  // and total flow 9.
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    FlowNode* node = destinations_[i];
    const double flow = static_cast<double>(node->flow);
    left.totalFlow += flow;
    // Negative flows are left out for any positive minFlow.
    if (node->flow < minFlow) {
      ++left.destinations;
      left.flow += flow;
      continue;
    }
    destinations_[kept] = node;
    placeLines_[kept + 1] = placeLines_[i + 1];  // line 0 is the source's
    ++kept;
  }
  destinations_.resize(kept);
  // One more line than destinations, for the source.
  placeLines_.resize(kept + 1);
  computeExtents();
  return left;
}

}  // namespace flowmap
