#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/data_set.h"

namespace flowmap::geo {

// Which flows of the origin make the map: the ones it sends, or the ones it receives.
enum class FlowDirection { Out, In };

struct Place {
  std::string id;
  std::string name;
  double lon = 0.0;
  double lat = 0.0;
};

// One row of the flows table, with its places as indices into FlowTables::places.
struct FlowRow {
  std::size_t origin = 0;
  std::size_t dest = 0;
  double count = 0.0;
};

// An origin-destination table as most flow-map tools read it: a locations table (id, name,
// lat, lon, or any OGR point layer with id and name) and a flows table (origin, dest, count).
struct FlowTables {
  std::string locationsPath;
  std::string flowsPath;
  std::vector<Place> places;
  std::unordered_map<std::string, std::size_t> placeById;
  std::vector<FlowRow> flows;
};

// Reads both tables through OGR (CSV with or without a byte-order mark, quoted fields, any
// order and case of the columns). Every row must be whole: a missing column, a value that is
// not a number, a repeated id or a flow naming an unknown place is an error naming the file
// and the line (the feature, for files that have no lines).
std::optional<FlowTables> readFlowTables(const std::string& locationsPath,
                                         const std::string& flowsPath, LoadError& error);

// A place with the sum of the counts it sends (Out) or receives (In) from other places.
struct PlaceTotal {
  std::size_t place = 0;
  double total = 0.0;
};

// Every place that sends (Out) or receives (In) a positive flow, largest total first.
std::vector<PlaceTotal> placesByTotal(const FlowTables& tables, FlowDirection direction);

// A .flm map made from the tables.
struct ImportedMap {
  std::string text;
  std::size_t destinations = 0;
  std::size_t selfFlowsSkipped = 0;
  std::size_t nonPositiveSkipped = 0;  // rows with a count of 0 or below
  std::size_t namesChanged = 0;        // names the format could not hold as they were
};

// The map whose source is the place originId and whose destinations are the places it sends
// to (Out) or receives from (In), with the counts of repeated pairs added up, in the order
// the flows table first names them. It starts with comment lines naming the two files. A
// comma in a name becomes a semicolon and a line break a space; a name that would start the
// line with "#" or "e" (a comment or an edge-routing line) gets a space before it. Nothing,
// with error set, when no place has the id originId.
std::optional<ImportedMap> makeFlowMap(const FlowTables& tables, const std::string& originId,
                                       FlowDirection direction, LoadError& error);

// Message lines about what makeFlowMap skipped or changed (empty when nothing was).
std::vector<std::string> importNotes(const ImportedMap& map);

}  // namespace flowmap::geo
