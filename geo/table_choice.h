#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "geo/flow_table.h"

namespace flowmap::geo {

// What to show of tables read once: the map of one source (its direction, count column and
// minimum flow), and whether every count column shares one scale of widths.
struct TableChoice {
  std::size_t source = 0;  // into FlowTables::places
  MapChoice map;
  bool sameWidths = false;

  bool operator==(const TableChoice&) const = default;
};

// The largest total that source sends (Out) or receives (In) in any one count column, counted
// as its maps count them: no flows to itself, none of 0 or below, none to places without a
// position, and no minimum flow. 0 when it has none.
double largestTotal(const FlowTables& tables, std::size_t source, FlowDirection direction);

// The map a choice makes, and the flow drawn at the maximum width: with sameWidths and more
// than one count column, the source's largest total over all of them, so that a column with
// half the flow has a trunk half as wide; otherwise none, and the map's own total is.
struct ChosenMap {
  ImportedMap map;
  std::optional<float> widthReference;
};
std::optional<ChosenMap> makeChosenMap(const FlowTables& tables, const TableChoice& choice,
                                       LoadError& error);

// The flowmap-import arguments (without the program's name) that make the map of choice from
// the tables' files again and write it to standard output: the two files by absolute path,
// --origin, a --column for every role whose column is not the one its guess finds,
// --direction and --min-flow when they are not the defaults, and "-o -". Nothing when the
// tables were made in a way no option says: names left to the ids, or positions taken from a
// layer's points, while a column would be guessed for them.
// With everyColumn and more than one count column, the count is "--column count=FIRST:LAST"
// for every count column, which flowmap-import writes as a map for each.
std::optional<std::vector<std::string>> importArguments(const FlowTables& tables,
                                                        const TableChoice& choice,
                                                        bool everyColumn = false);

}  // namespace flowmap::geo
