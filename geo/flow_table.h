#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/data_set.h"
#include "geo/column_roles.h"
#include "geo/table.h"

namespace flowmap::geo {

// Which flows of the origin make the map: the ones it sends, or the ones it receives.
enum class FlowDirection { Out, In };

struct Place {
  std::string id;
  std::string name;
  double lon = 0.0;  // NaN, like lat, for a place the table gives no position
  double lat = 0.0;
  bool hasPosition() const { return !std::isnan(lon); }
};

// An origin-destination table as most flow-map tools read it: a locations table (id, name,
// lat, lon, or a point layer with id and name) and a flows table (origin, dest and one or more
// count columns, such as one per year). Read once; every map made from it (any source, either
// direction, any count column) then only touches the rows of its source.
struct FlowTables {
  std::string locationsPath;
  std::string flowsPath;

  std::vector<Place> places;
  std::unordered_map<std::string, std::size_t> placeById;
  // Places without a position, in table order: they are left out of every map.
  std::vector<std::size_t> unplaced;

  // Rows of the flows table that name a place the locations table does not have are left
  // out of everything: how many, how many ids they name, and the first few of those.
  std::size_t unknownRows = 0;
  std::size_t unknownIdCount = 0;
  std::vector<std::string> unknownIds;

  // The flows table, row by row (rows naming unknown places left out): each row's two places.
  std::vector<std::uint32_t> rowOrigin;
  std::vector<std::uint32_t> rowDest;
  // Every column of the flows table that holds numbers (other than origin and dest), by name,
  // and the one picked or guessed as the count.
  std::vector<std::string> countColumns;
  std::size_t countColumn = 0;
  // counts[column * rowCount() + row]; NaN for an empty cell, which is no flow.
  std::vector<double> counts;

  std::size_t rowCount() const { return rowOrigin.size(); }
  std::span<const double> countsOf(std::size_t column) const {
    return std::span<const double>(counts).subspan(column * rowCount(), rowCount());
  }
  // The rows a place sends (Out) or receives (In), in table order.
  std::span<const std::uint32_t> rowsOf(std::size_t place, FlowDirection direction) const;

  // An error about a row of the flows table, or about a place of the locations table, naming
  // its file and line (or feature).
  LoadError flowRowError(std::size_t row, const std::string& message) const;
  LoadError placeError(std::size_t place, const std::string& message) const;

  // Row indices by place, built once: rows sent by place p are
  // outRows[outStart[p] .. outStart[p + 1]), and likewise for the rows it receives.
  std::vector<std::uint32_t> outStart, outRows, inStart, inRows;
  // Where each row and each place stand in their files, for messages.
  std::vector<int> rowLines;
  std::vector<int> placeLines;
  bool flowsHaveLines = true;
  bool locationsHaveLines = true;

  // The column of each role as its table names it (none: the id is the name, or a layer's
  // points are the positions), and the column the role's guess finds there (none: no column
  // fits, or two do): what a command line has to name to make the same tables again.
  std::array<std::optional<std::string>, kRoleCount> roleColumns;
  std::array<std::optional<std::string>, kRoleCount> guessedColumns;
};

// The columns of every role: named in names, or guessed (see guessColumn). A role with no
// column, or with two that fit, is an error naming the file and the role and listing the
// table's columns (for count, the columns that hold numbers, and the option that picks one).
// name may have no column; lat and lon may have none when the locations are a point layer.
std::optional<LoadError> findColumns(const Table& locations, const Table& flows,
                                     const RoleNames& names, RoleColumns& columns);

// Builds the tables from the two tables read and the columns of their roles. Errors name the
// file and, for a value, its line: a column given two roles; an empty or repeated id (ids are
// compared exactly, surrounding spaces removed); a flow naming an unknown place; a position
// that is not a number, outside -90..90 / -180..180, or only half there; a count column whose
// cells are not all numbers or empty. A place whose lat and lon are both empty or NaN has no
// position. Without a name column, and for an empty name, the id is the name.
std::optional<FlowTables> makeFlowTables(const Table& locations, const Table& flows,
                                         const RoleColumns& columns, LoadError& error);
// readTable on both files, findColumns, then makeFlowTables.
std::optional<FlowTables> readFlowTables(const std::string& locationsPath,
                                         const std::string& flowsPath, const RoleNames& names,
                                         LoadError& error);
inline std::optional<FlowTables> readFlowTables(const std::string& locationsPath,
                                                const std::string& flowsPath, LoadError& error) {
  return readFlowTables(locationsPath, flowsPath, RoleNames{}, error);
}

// A place with the sum of the counts it sends (Out) or receives (In) from other places.
struct PlaceTotal {
  std::size_t place = 0;
  double total = 0.0;
};

// Every place with a position that sends (Out) or receives (In) a positive flow in the count
// column to another place with a position, largest total first.
std::vector<PlaceTotal> placesByTotal(const FlowTables& tables, FlowDirection direction,
                                      std::size_t countColumn);

// What to make a map of.
struct MapChoice {
  FlowDirection direction = FlowDirection::Out;
  std::size_t countColumn = 0;  // into FlowTables::countColumns
  double minFlow = 0.0;         // destinations whose summed flow is below it are left out

  bool operator==(const MapChoice&) const = default;
};

// A .flm map made from the tables, and what was left out of it.
struct ImportedMap {
  std::string text;
  std::size_t source = 0;
  std::vector<std::size_t> destinations;  // places, in the order the flows table names them
  std::vector<double> flows;              // the summed count of each destination
  double totalFlow = 0.0;
  std::size_t selfFlowsSkipped = 0;    // rows from the source to itself
  std::size_t nonPositiveSkipped = 0;  // rows with a count of 0 or below
  std::size_t unplacedSkipped = 0;     // rows to places without a position
  std::size_t belowMinimum = 0;        // destinations left out by minFlow
  double belowMinimumFlow = 0.0;       // and the flow they carry
  std::size_t namesChanged = 0;        // names the format could not hold as they were
  MapChoice choice;                    // what the map was made of
};

// The map whose source is the place source and whose destinations are the places it sends to
// (Out) or receives from (In) in the count column, repeated pairs added up, in the order the
// flows table first names them; empty cells, rows to itself, counts of 0 or below and places
// without a position are left out. It starts with comment lines naming the two files. A comma
// in a name becomes a semicolon and a line break a space; a name that would start the line
// with "#" or "e" (a comment or an edge-routing line) gets a space before it.
// Nothing the .flm reader would refuse or lose is made: a source without a position, a summed
// count beyond single precision or so small that single precision makes it 0, a total beyond
// 1e37, a line beyond 1 MiB or more than 1,000,000
// destinations is an error naming the row or the place.
std::optional<ImportedMap> makeFlowMap(const FlowTables& tables, std::size_t source,
                                       const MapChoice& choice, LoadError& error);
// The place whose id is id (surrounding spaces removed); an unknown id is an error naming the
// locations table, with a hint when the id differs from a known one only in case.
std::optional<std::size_t> findOrigin(const FlowTables& tables, const std::string& id,
                                      LoadError& error);
// The same with the source given by its id; an unknown id is an error.
std::optional<ImportedMap> makeFlowMap(const FlowTables& tables, const std::string& sourceId,
                                       const MapChoice& choice, LoadError& error);

// Message lines about what the tables and makeFlowMap skipped, left out or changed, and about a
// map with no destinations (empty when there is nothing to say).
std::vector<std::string> importNotes(const FlowTables& tables, const ImportedMap& map);

// Makes a place's name one the .flm format can hold: no comma (it ends the name), no line
// break, and no "#" or "e" where the line starts (they make a comment or an edge-routing
// line). True when it had to change it.
bool sanitiseName(std::string& name);

// Appends the shortest text that reads back to the same number.
void appendNumber(std::string& out, double value);

}  // namespace flowmap::geo
