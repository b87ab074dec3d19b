/*
 * Turns a choice of source place and count column from loaded flow tables into either a map or an
 * argument list that asks for the same map. makeChosenMap builds the map and, when maps of several
 * count columns should share widths, sets a width reference from largestTotal. importArguments
 * rebuilds the arguments: absolute table paths, the origin id, a --column option only for a role
 * whose column differs from the guessed one, and options for direction and minimum flow when these
 * are not the defaults.
 */
#include "geo/table_choice.h"

#include <array>
#include <filesystem>

namespace flowmap::geo {

// For each count column, sums the source's counts to other places that have a position, then takes
// the largest sum: column A with 5 and 3 and column B with 4 and an empty cell give 8.
double largestTotal(const FlowTables& tables, std::size_t source, FlowDirection direction) {
  if (source >= tables.places.size()) return 0.0;
  const bool out = direction == FlowDirection::Out;
  const std::span<const std::uint32_t> rows = tables.rowsOf(source, direction);
  double largest = 0.0;
  for (std::size_t column = 0; column < tables.countColumns.size(); ++column) {
    const std::span<const double> counts = tables.countsOf(column);
    double total = 0.0;
    for (const std::uint32_t row : rows) {
      // Out flows sum by destination, in flows by origin.
      const std::uint32_t other = out ? tables.rowDest[row] : tables.rowOrigin[row];
      // An empty cell is NaN and fails the comparison, as a count of 0 or below does.
      if (other == source || !(counts[row] > 0.0) || !tables.places[other].hasPosition()) {
        continue;
      }
      total += counts[row];
    }
    if (total > largest) largest = total;
  }
  return largest;
}

std::optional<ChosenMap> makeChosenMap(const FlowTables& tables, const TableChoice& choice,
                                       LoadError& error) {
  auto map = makeFlowMap(tables, choice.source, choice.map, error);
  if (!map) return std::nullopt;
  ChosenMap chosen{std::move(*map), std::nullopt};
  // A single count column needs no shared reference.
  if (choice.sameWidths && tables.countColumns.size() > 1) {
    const double largest = largestTotal(tables, choice.source, choice.map.direction);
    // With no positive total the reference stays empty.
    if (largest > 0.0) chosen.widthReference = static_cast<float>(largest);
  }
  return chosen;
}

std::optional<std::vector<std::string>> importArguments(const FlowTables& tables,
                                                        const TableChoice& choice,
                                                        bool everyColumn) {
  // A source or column out of range gives no arguments.
  if (choice.source >= tables.places.size() ||
      choice.map.countColumn >= tables.countColumns.size()) {
    return std::nullopt;
  }
  std::error_code ignored;
  std::vector<std::string> words = {
      std::filesystem::absolute(tables.locationsPath, ignored).string(),
      std::filesystem::absolute(tables.flowsPath, ignored).string(),
      "--origin",
      tables.places[choice.source].id,
  };
  std::array<std::optional<std::string>, kRoleCount> columns = tables.roleColumns;
  columns[static_cast<std::size_t>(Role::Count)] = tables.countColumns[choice.map.countColumn];
  if (everyColumn && tables.countColumns.size() > 1) {
    // Every count column as a range from the first name to the last, "a:b".
    columns[static_cast<std::size_t>(Role::Count)] =
        tables.countColumns.front() + ":" + tables.countColumns.back();
  }
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    // A column equal to the guessed one needs no option, since the guess finds it again.
    if (columns[i] == tables.guessedColumns[i]) continue;
    // flowmap-import has no option for "no column" where a guess finds one, and the tables
    // keep no column numbers for one without a name.
    if (!columns[i] || columns[i]->empty()) return std::nullopt;
    words.push_back("--column");
    words.push_back(std::string(roleName(static_cast<Role>(i))) + "=" + *columns[i]);
  }
  if (choice.map.direction == FlowDirection::In) {
    words.push_back("--direction");
    words.push_back("in");
  }
  if (choice.map.minFlow > 0.0) {
    words.push_back("--min-flow");
    appendNumber(words.emplace_back(), choice.map.minFlow);
  }
  words.push_back("-o");
  words.push_back("-");
  return words;
}

}  // namespace flowmap::geo
