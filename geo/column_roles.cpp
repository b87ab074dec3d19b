/*
 * Finds which column of a table plays each import role and reads cells as numbers, with texts for
 * the messages that report them. A name given by the user is looked up exactly, then by case
 * folding, then as "#N"; a guessed role tries its common names in order. Both go through firstTwo,
 * which also reports a second matching column so a caller can see the choice is ambiguous.
 * readCellNumber checks the text's shape itself before handing it to from_chars, and numberProblem
 * explains a failed kind.
 */
#include "geo/column_roles.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "geo/case_fold.h"

namespace flowmap::geo {

namespace {

// Indexed by the Role's value, so the order must follow the enum's.
constexpr std::array<std::string_view, kRoleCount> kRoleNames = {"id",     "name", "lat",  "lon",
                                                                 "origin", "dest", "count"};

constexpr std::string_view kIdNames[] = {"id", "code", "iso", "key"};
constexpr std::string_view kNameNames[] = {"name", "label", "title"};
constexpr std::string_view kLatNames[] = {"lat", "latitude", "y"};
constexpr std::string_view kLonNames[] = {"lon", "lng", "long", "longitude", "x"};
constexpr std::string_view kOriginNames[] = {"origin", "orig", "from", "source", "src"};
constexpr std::string_view kDestNames[] = {"dest", "destination", "to", "target", "dst"};
constexpr std::string_view kCountNames[] = {"count", "flow", "value", "weight", "volume", "n"};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// For a number out of double range: whether it is so because it is too near 0, from its
// decimal exponent (where its first significant digit stands).
bool nearerToZeroThanDoubles(std::string_view text) {
  // The exponent is counted from the digits, then the written one is added: "0.00012e-310" gives
  // -4 (the 1 stands four places after the point) and -4 - 310 < 0 is too small; "123e400" gives 2
  // and 2 + 400 is too large.
  long long exponent = 0;  // of the first significant digit, from the digits alone
  bool significant = false, point = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
    } else if (isDigit(text[i])) {
      if (!significant && text[i] != '0') {
        significant = true;
        if (point) --exponent;
      } else if (significant ? !point : point) {
        // Zeros before the first significant digit lower the exponent only after the point, and
        // each later digit raises it only before the point; other digits leave it.
        exponent += point ? -1 : 1;
      }
    }
  }
  if (!significant) return false;
  // i + 1 skips the 'e'; with no exponent written the view is empty, from_chars fails, magnitude
  // stays 0 and the digits alone decide.
  std::string_view written = text.substr(std::min(i + 1, text.size()));
  const bool negative = written.starts_with('-');
  if (written.starts_with('+') || negative) written.remove_prefix(1);
  long long magnitude = 0;
  const auto [end, ec] =
      std::from_chars(written.data(), written.data() + written.size(), magnitude);
  // An exponent too long for any count of digits to outweigh decides alone.
  if (ec == std::errc::result_out_of_range || magnitude > (1LL << 50)) return negative;
  // Out of range either way, so the sign of the sum decides.
  return exponent + (negative ? -magnitude : magnitude) < 0;
}

// A cell as a message shows it: short, on one line.
std::string shownCell(std::string_view cell) {
  return shownText(cell, 40);
}

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  const auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // Cells of every row come through here (NaN positions): plain ASCII needs no table.
  if (ascii(a) && ascii(b)) {
    // ASCII folding changes no length, so a size mismatch settles it; only A to Z are lowered.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }
  // Full folding may change length, as "ß" against "SS", so both sides are folded whole before
  // comparing.
  return foldCase(a) == foldCase(b);
}

std::string shownText(std::string_view text, std::size_t limit) {
  std::string shown(text.substr(0, limit));
  for (char& c : shown) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (text.size() > limit) shown += "…";
  return shown;
}

std::string_view roleName(Role role) {
  return kRoleNames[static_cast<std::size_t>(role)];
}

std::optional<Role> roleNamed(std::string_view name) {
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    if (kRoleNames[i] == name) return static_cast<Role>(i);
  }
  return std::nullopt;
}

std::span<const std::string_view> commonNames(Role role) {
  switch (role) {
    case Role::Id:
      return kIdNames;
    case Role::Name:
      return kNameNames;
    case Role::Lat:
      return kLatNames;
    case Role::Lon:
      return kLonNames;
    case Role::Origin:
      return kOriginNames;
    case Role::Dest:
      return kDestNames;
    case Role::Count:
      return kCountNames;
  }
  return {};
}

namespace {

// Scans left to right and stops at the second match, so second is set only when at least two
// columns match and later columns are never looked at.
template <typename Matches>
ColumnMatch firstTwo(const Table& table, Matches matches) {
  ColumnMatch match;
  for (std::size_t i = 0; i < table.columnCount(); ++i) {
    if (!matches(table.columns()[i])) continue;
    if (!match.column) {
      match.column = i;
    } else {
      match.second = i;
      break;
    }
  }
  return match;
}

}  // namespace

ColumnMatch columnNamed(const Table& table, std::string_view name) {
  name = trimCell(name);
  // An exact match wins even when folding would match more: with headers "ID" and "id", the name
  // "id" gives column 1 and no second.
  const ColumnMatch exact =
      firstTwo(table, [name](const std::string& column) { return column == name; });
  if (exact.column) return exact;
  const ColumnMatch folded =
      firstTwo(table, [name](const std::string& column) { return sameIgnoringCase(column, name); });
  if (folded.column) return folded;
  // "#N", the Nth column: the only way to name a column whose header is empty.
  std::size_t number = 0;
  // A digit must follow '#' and from_chars must read to the end, so "#", "#x" and "#2a" fail, as
  // do "#0" and numbers past the last column; a found number has no second.
  if (name.size() > 1 && name[0] == '#' && isDigit(name[1])) {
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (ec == std::errc() && end == name.data() + name.size() && number >= 1 &&
        number <= table.columnCount()) {
      return {number - 1, std::nullopt};
    }
  }
  return {};
}

std::string columnPick(const Table& table, std::size_t column) {
  const std::string& name = table.columns()[column];
  // The inverse of the "#N" form: an unnamed first column is picked as "#1".
  return name.empty() ? "#" + std::to_string(column + 1) : name;
}

ColumnMatch guessColumn(const Table& table, Role role) {
  // The first common name matched wins: for lat, a table with both "y" and "latitude" columns gets
  // "latitude", since it comes earlier in the list.
  for (const std::string_view name : commonNames(role)) {
    const ColumnMatch match = firstTwo(
        table, [name](const std::string& column) { return sameIgnoringCase(column, name); });
    if (match.column) return match;
  }
  return {};
}

CellNumber readCellNumber(std::string_view cell) {
  const std::string_view text = trimCell(cell);
  if (text.empty()) return {CellNumber::Kind::Empty, 0.0};
  const CellNumber notANumber{CellNumber::Kind::NotANumber, 0.0};
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++i;
  const std::size_t digitsStart = i;
  bool grouped = false;
  std::size_t digits = 0;
  std::size_t group = 0;  // digits since the last comma, or since the start
  // Traced: "1,259" has group 1 at the comma, then 3, and passes; "1234,567" fails at the comma
  // with group 4; "12,34" passes the comma but ends with group 2, which the check after the loop
  // rejects.
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      ++digits;
      ++group;
    } else if (text[i] == ',') {
      // Thousands: one to three digits first, then groups of exactly three.
      if (group == 0 || group > 3 || (grouped && group != 3)) return notANumber;
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return notANumber;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // Digits before and after the point count together, so ".5" and "5." are numbers but "+", "."
  // and "-e5" are not.
  if (digits == 0) return notANumber;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return notANumber;
  }
  // Any text left over, such as "12abc" or "1.2.3", makes the whole cell no number.
  if (i != text.size()) return notANumber;

  // from_chars takes no plus sign and no grouping commas.
  std::string cleaned;
  std::string_view plain = text.substr(digitsStart);
  // plain starts after the sign, so a '+' is dropped and a '-' is put back; without commas or a
  // minus the text is read where it stands.
  if (grouped || negative) {
    cleaned.reserve(text.size());
    if (negative) cleaned += '-';
    for (const char c : plain) {
      if (c != ',') cleaned += c;
    }
    plain = cleaned;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // from_chars reports both overflow ("1e400") and underflow ("1e-400") this way; numberProblem
  // tells them apart.
  if (ec == std::errc::result_out_of_range) return {CellNumber::Kind::OutOfRange, 0.0};
  if (ec != std::errc() || end != plain.data() + plain.size()) return notANumber;
  return {CellNumber::Kind::Number, value};
}

bool isNaNText(std::string_view cell) {
  return sameIgnoringCase(trimCell(cell), "nan");
}

std::string numberProblem(std::string_view what, std::string_view cell, CellNumber::Kind kind) {
  const std::string_view text = trimCell(cell);
  const std::string head = std::string(what) + " '" + shownCell(text) + "' ";
  if (kind == CellNumber::Kind::OutOfRange) {
    return head + (nearerToZeroThanDoubles(text)
                       ? "is too small: nearer to 0 than double-precision numbers go (about "
                         "1e-308)"
                       : "is beyond the range of double-precision numbers");
  }
  if (kind == CellNumber::Kind::Empty) return std::string(what) + " is empty";
  std::string_view bare = text;
  if (!bare.empty() && (bare[0] == '+' || bare[0] == '-')) bare.remove_prefix(1);
  if (sameIgnoringCase(bare, "inf") || sameIgnoringCase(bare, "infinity") ||
      sameIgnoringCase(bare, "nan")) {
    return head + "is not a finite number";
  }
  // A cell such as "0x1A" arrives as NotANumber because the digit scan stops at the 'x' with text
  // left.
  if (bare.size() > 1 && bare[0] == '0' && lower(bare[1]) == 'x') {
    return head + "is not a decimal number (hexadecimal is not read)";
  }
  // Any comma reaching here broke the grouping rule, as in "1,5" or "12,34".
  if (text.find(',') != std::string_view::npos) {
    return head +
           "is not a number: a comma may only group thousands, as in 1,259, and the decimal "
           "separator is a point";
  }
  return head + "is not a number";
}

std::vector<bool> numericColumns(const Table& table) {
  std::vector<bool> numeric(table.columnCount(), false);
  for (std::size_t column = 0; column < table.columnCount(); ++column) {
    bool any = false;
    bool all = true;
    // The scan stops at the first cell that is neither a number nor empty; a column of only empty
    // cells finds no number, so it is not numeric, and nor is one holding "nan".
    for (std::size_t row = 0; row < table.rowCount() && all; ++row) {
      const CellNumber n = readCellNumber(table.cell(row, column));
      any = any || n.kind == CellNumber::Kind::Number;
      all = n.kind == CellNumber::Kind::Number || n.kind == CellNumber::Kind::Empty;
    }
    numeric[column] = any && all;
  }
  return numeric;
}

std::string columnList(const Table& table, std::span<const std::size_t> columns) {
  // The first ones and the last, when there are more than a line's worth.
  constexpr std::size_t kShown = 16;
  const std::size_t count = columns.empty() ? table.columnCount() : columns.size();
  const auto name = [&](std::size_t i) {
    const std::string& text = table.columns()[columns.empty() ? i : columns[i]];
    return text.empty() ? std::string("(no name)") : shownCell(text);
  };
  std::string list;
  // Fifteen names are listed first; with exactly 16 the sixteenth follows, and with more the last
  // follows an ellipsis: 20 columns show names 1 to 15, "…", name 20 and "(20 in all)".
  for (std::size_t i = 0; i < count && i < kShown - 1; ++i) list += (i > 0 ? ", " : "") + name(i);
  if (count == kShown) list += ", " + name(count - 1);
  if (count > kShown) {
    list += ", …, " + name(count - 1) + " (" + std::to_string(count) + " in all)";
  }
  return list;
}

}  // namespace flowmap::geo
