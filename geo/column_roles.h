#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/table.h"

namespace flowmap::geo {

// What a column means to the import: id, name, lat and lon of the locations table; origin, dest
// and count of the flows table.
enum class Role { Id, Name, Lat, Lon, Origin, Dest, Count };
inline constexpr std::size_t kRoleCount = 7;
inline constexpr std::array<Role, 4> kPlaceRoles = {Role::Id, Role::Name, Role::Lat, Role::Lon};
inline constexpr std::array<Role, 3> kFlowRoles = {Role::Origin, Role::Dest, Role::Count};

// Whether two names are the same but for case, in Unicode's full case folding.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// Text as a message shows it: on one line, cut after limit bytes with "…".
std::string shownText(std::string_view text, std::size_t limit = std::string_view::npos);

// "id", "name", "lat", "lon", "origin", "dest", "count".
std::string_view roleName(Role role);
std::optional<Role> roleNamed(std::string_view name);
// The column names a role is guessed from, most likely first.
std::span<const std::string_view> commonNames(Role role);

// Columns named for some roles (--column ROLE=NAME); an empty name leaves the role guessed.
using RoleNames = std::array<std::string, kRoleCount>;
// The column of each role: an index into its table, or none (no name column: the id is the
// name; no lat and lon columns: a point layer's points are the positions).
using RoleColumns = std::array<std::optional<std::size_t>, kRoleCount>;

// A column found for a role: its index, or none; second is another column that fits as well,
// which makes the choice ambiguous.
struct ColumnMatch {
  std::optional<std::size_t> column;
  std::optional<std::size_t> second;
};

// The column called name: the one written exactly so, else the one that matches without
// regard to case or surrounding spaces, else, for "#N", the Nth column (from 1).
ColumnMatch columnNamed(const Table& table, std::string_view name);
// What --column takes to name a column: its name, or "#N" for one without a name.
std::string columnPick(const Table& table, std::size_t column);
// The column a role is guessed to be: the first of its common names that a column matches
// without regard to case or surrounding spaces.
ColumnMatch guessColumn(const Table& table, Role role);

// A cell read as a number: a plain decimal (sign, digits, point, exponent), surrounding spaces
// allowed. Commas may group thousands ("1,259", "12,345,678.5"), as tables written for people
// do; any other comma, hexadecimal, "inf" and "nan" are not numbers.
struct CellNumber {
  enum class Kind { Number, Empty, NotANumber, OutOfRange };
  Kind kind = Kind::Empty;
  double value = 0.0;
};
CellNumber readCellNumber(std::string_view cell);
// Why a cell is not a number, for a message: "count 'x' is not a number", ...
std::string numberProblem(std::string_view what, std::string_view cell, CellNumber::Kind kind);
// True when a cell writes NaN, as published tables do for a missing value.
bool isNaNText(std::string_view cell);

// Which columns hold numbers: every cell is a number or empty, and at least one is a number.
std::vector<bool> numericColumns(const Table& table);

// "a, b, c": the names of the given columns (all of them when none are given), at most a
// screenful, for messages.
std::string columnList(const Table& table, std::span<const std::size_t> columns = {});

}  // namespace flowmap::geo
