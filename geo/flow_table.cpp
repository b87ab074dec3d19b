#include "geo/flow_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "geo/gdal_support.h"

namespace flowmap::geo {

namespace {

// A map the importer writes must load: a count the reader keeps as a float.
constexpr double kMaxFlmFloat = static_cast<double>(std::numeric_limits<float>::max());
// How many places without a position, and unknown ids, a note names.
constexpr std::size_t kUnplacedNamed = 3;
constexpr std::size_t kUnknownNamed = 3;

// How long a name or id may run in a message.
constexpr std::size_t kShownName = 60;

std::string quoted(std::string_view text) {
  return "'" + shownText(text, kShownName) + "'";
}

std::string columnText(const Table& table, std::size_t column) {
  const std::string& name = table.columns()[column];
  return "column " + std::to_string(column + 1) + " (" +
         (name.empty() ? "no name" : shownText(name, kShownName)) + ")";
}

// The column of one role in one table, or an error naming the file and the role and listing
// the columns (for count, those that hold numbers other than the taken ones). optional roles
// may come back without a column.
std::optional<std::size_t> findRole(const Table& table, Role role, const RoleNames& names,
                                    bool optional, std::optional<LoadError>& error,
                                    const RoleColumns& taken = {}) {
  const std::string roleText(roleName(role));
  const std::string& named = names[static_cast<std::size_t>(role)];
  const ColumnMatch match = named.empty() ? guessColumn(table, role) : columnNamed(table, named);
  const std::string pick = "pick one with --column " + roleText + "=NAME";
  if (match.column && match.second) {
    const std::string& a = table.columns()[*match.column];
    const std::string& b = table.columns()[*match.second];
    const std::string both =
        a == b ? "are both named " + quoted(a) : "both fit " + quoted(named.empty() ? a : named);
    error =
        table.fileError(columnText(table, *match.column) + " and " +
                        columnText(table, *match.second) + " " + both + ", so the column of \"" +
                        roleText + "\" is not clear; the table's columns: " + columnList(table) +
                        (a == b ? "; give the columns different names" : "; " + pick));
    return std::nullopt;
  }
  if (match.column) return match.column;
  if (optional) return std::nullopt;
  std::string message;
  if (!named.empty()) {
    message = "no column " + quoted(named) + " for \"" + roleText +
              "\"; the table's columns: " + columnList(table);
  } else {
    message = "no column for \"" + roleText + "\" (looked for ";
    const auto common = commonNames(role);
    for (std::size_t i = 0; i < common.size(); ++i) {
      message += (i > 0 ? ", " : "") + std::string(common[i]);
    }
    message += ")";
    if (role == Role::Count) {
      const std::vector<bool> numeric = numericColumns(table);
      std::vector<std::size_t> numbers;
      for (std::size_t i = 0; i < numeric.size(); ++i) {
        if (numeric[i] && std::find(taken.begin(), taken.end(), i) == taken.end()) {
          numbers.push_back(i);
        }
      }
      if (numbers.empty()) {
        message += "; no column of the table holds numbers: " + columnList(table);
      } else {
        message += "; the columns that hold numbers: " + columnList(table, numbers) +
                   "; pick one with --column count=" + columnPick(table, numbers.back());
      }
    } else {
      message += "; the table's columns: " + columnList(table) + "; " + pick;
    }
  }
  error = table.fileError(message);
  return std::nullopt;
}

// A column may serve one role only, and only a column the table has.
template <std::size_t N>
std::optional<LoadError> checkRoles(const Table& table, const std::array<Role, N>& roles,
                                    const RoleColumns& columns) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto column = columns[static_cast<std::size_t>(roles[i])];
    if (!column) continue;
    if (*column >= table.columnCount()) {
      return table.fileError("has no column " + std::to_string(*column + 1));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (columns[static_cast<std::size_t>(roles[j])] == column) {
        return table.fileError(columnText(table, *column) + " cannot be both \"" +
                               std::string(roleName(roles[j])) + "\" and \"" +
                               std::string(roleName(roles[i])) + "\"");
      }
    }
  }
  return std::nullopt;
}

// A near miss for an unknown id, for the message: an id that differs only in case.
std::string idHint(const FlowTables& tables, std::string_view id) {
  for (const Place& place : tables.places) {
    if (sameIgnoringCase(place.id, id)) {
      return " (ids differ in case: did you mean " + quoted(place.id) + "?)";
    }
  }
  return {};
}

std::optional<LoadError> readPlaces(const Table& table, const RoleColumns& roles,
                                    FlowTables& tables) {
  if (auto error = checkRoles(table, kPlaceRoles, roles)) return error;
  const auto column = [&roles](Role role) { return roles[static_cast<std::size_t>(role)]; };
  if (!column(Role::Id)) return table.fileError("no column is the id");
  const bool fromColumns = column(Role::Lat).has_value();
  if (fromColumns != column(Role::Lon).has_value()) {
    return table.fileError(fromColumns ? "a lat column but no lon column"
                                       : "a lon column but no lat column");
  }
  if (!fromColumns && table.geometry() != Table::Geometry::Points) {
    return table.fileError(table.geometry() == Table::Geometry::Other
                               ? "holds " + table.geometryName() +
                                     ", not points: the locations need points, or lat and lon "
                                     "columns"
                               : "no columns for lat and lon");
  }
  const std::size_t idColumn = *column(Role::Id);
  const auto nameColumn = column(Role::Name);
  const auto latColumn = column(Role::Lat);
  const auto lonColumn = column(Role::Lon);
  const std::size_t rows = table.rowCount();
  tables.places.reserve(rows);
  tables.placeLines.reserve(rows);
  tables.placeById.reserve(rows);
  tables.locationsHaveLines = table.hasLines();

  for (std::size_t row = 0; row < rows; ++row) {
    Place place;
    place.id = trimCell(table.cell(row, idColumn));
    if (place.id.empty()) return table.rowError(row, "id is empty");
    if (nameColumn) place.name = trimCell(table.cell(row, *nameColumn));
    if (place.name.empty()) place.name = place.id;

    if (fromColumns) {
      const std::string_view latCell = table.cell(row, *latColumn);
      const std::string_view lonCell = table.cell(row, *lonColumn);
      const auto missing = [](std::string_view cell) {
        return trimCell(cell).empty() || isNaNText(cell);
      };
      if (missing(latCell) && missing(lonCell)) {
        place.lat = place.lon = std::numeric_limits<double>::quiet_NaN();
      } else if (missing(latCell) || missing(lonCell)) {
        return table.rowError(row,
                              missing(latCell) ? "has a lon but no lat" : "has a lat but no lon");
      } else {
        for (const auto& [cell, value, what] :
             {std::tuple{latCell, &place.lat, "lat"}, std::tuple{lonCell, &place.lon, "lon"}}) {
          const CellNumber number = readCellNumber(cell);
          if (number.kind != CellNumber::Kind::Number) {
            return table.rowError(row, numberProblem(what, cell, number.kind));
          }
          *value = number.value;
        }
      }
    } else {
      place.lon = table.pointX(row);
      place.lat = table.pointY(row);
      if (std::isnan(place.lon) || std::isnan(place.lat)) {
        place.lat = place.lon = std::numeric_limits<double>::quiet_NaN();
      }
    }
    if (place.hasPosition()) {
      if (!(std::fabs(place.lat) <= 90.0)) {
        return table.rowError(row, "lat " + numberText(place.lat) + " is outside -90 to 90");
      }
      if (!(std::fabs(place.lon) <= 180.0)) {
        return table.rowError(row, "lon " + numberText(place.lon) + " is outside -180 to 180");
      }
    } else {
      tables.unplaced.push_back(tables.places.size());
    }
    const auto [at, added] = tables.placeById.emplace(place.id, tables.places.size());
    if (!added) {
      const int first = tables.placeLines[at->second];
      return table.rowError(row, "id " + quoted(place.id) + " is already used " +
                                     (table.hasLines() ? "on line " : "by feature ") +
                                     std::to_string(first) +
                                     " (ids are compared exactly, surrounding spaces removed)");
    }
    tables.places.push_back(std::move(place));
    tables.placeLines.push_back(table.rowLine(row));
  }
  return std::nullopt;
}

// Row indices grouped by place, keeping table order within each place (a counting sort).
void groupRows(const std::vector<std::uint32_t>& placeOfRow, std::size_t places,
               std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& rows) {
  start.assign(places + 1, 0);
  for (const std::uint32_t place : placeOfRow) ++start[place + 1];
  for (std::size_t i = 0; i < places; ++i) start[i + 1] += start[i];
  rows.resize(placeOfRow.size());
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::size_t row = 0; row < placeOfRow.size(); ++row) {
    rows[next[placeOfRow[row]]++] = static_cast<std::uint32_t>(row);
  }
}

std::optional<LoadError> readFlows(const Table& table, const RoleColumns& roles,
                                   FlowTables& tables) {
  if (auto error = checkRoles(table, kFlowRoles, roles)) return error;
  for (const Role role : kFlowRoles) {
    if (!roles[static_cast<std::size_t>(role)]) {
      return table.fileError("no column is \"" + std::string(roleName(role)) + "\"");
    }
  }
  const std::size_t originColumn = *roles[static_cast<std::size_t>(Role::Origin)];
  const std::size_t destColumn = *roles[static_cast<std::size_t>(Role::Dest)];
  const std::size_t countColumn = *roles[static_cast<std::size_t>(Role::Count)];
  const std::size_t rows = table.rowCount();
  tables.flowsHaveLines = table.hasLines();
  tables.rowOrigin.reserve(rows);
  tables.rowDest.reserve(rows);
  tables.rowLines.reserve(rows);
  // Rows naming a place the locations table does not have are left out; the table rows kept.
  std::vector<std::uint32_t> kept;
  kept.reserve(rows);
  std::optional<LoadError> firstUnknown;
  std::unordered_set<std::string> unknownIds;
  for (std::size_t row = 0; row < rows; ++row) {
    std::array<std::uint32_t, 2> ends{};
    bool known = true;
    for (std::size_t end = 0; end < 2; ++end) {
      const char* what = end == 0 ? "origin" : "dest";
      const std::string_view id = trimCell(table.cell(row, end == 0 ? originColumn : destColumn));
      if (id.empty()) return table.rowError(row, std::string(what) + " is empty");
      const auto found = tables.placeById.find(std::string(id));
      if (found != tables.placeById.end()) {
        ends[end] = static_cast<std::uint32_t>(found->second);
        continue;
      }
      if (known) ++tables.unknownRows;
      known = false;
      if (!firstUnknown) {
        firstUnknown =
            table.rowError(row, std::string(what) + " " + quoted(id) + " is not an id in " +
                                    tables.locationsPath + idHint(tables, id));
      }
      if (unknownIds.emplace(id).second && tables.unknownIds.size() < kUnknownNamed) {
        tables.unknownIds.emplace_back(id);
      }
    }
    if (!known) continue;
    tables.rowOrigin.push_back(ends[0]);
    tables.rowDest.push_back(ends[1]);
    tables.rowLines.push_back(table.rowLine(row));
    kept.push_back(static_cast<std::uint32_t>(row));
  }
  // No row at all between known places: the ids do not match, which is no table to skip from.
  if (kept.empty()) return *firstUnknown;
  tables.unknownIdCount = unknownIds.size();

  // Every other column that holds numbers is a count column; the chosen one must. Rows left
  // out above are checked too: a bad cell is a bad cell.
  std::vector<double> values(kept.size());
  for (std::size_t column = 0; column < table.columnCount(); ++column) {
    if (column == originColumn || column == destColumn) continue;
    bool any = false;
    std::optional<std::size_t> bad;
    CellNumber::Kind badKind = CellNumber::Kind::NotANumber;
    std::size_t next = 0;  // into kept
    for (std::size_t row = 0; row < rows; ++row) {
      const CellNumber n = readCellNumber(table.cell(row, column));
      if (n.kind != CellNumber::Kind::Number && n.kind != CellNumber::Kind::Empty) {
        bad = row;
        badKind = n.kind;
        break;
      }
      if (next == kept.size() || kept[next] != row) continue;
      const bool number = n.kind == CellNumber::Kind::Number;
      values[next++] = number ? n.value : std::numeric_limits<double>::quiet_NaN();
      any = any || number;
    }
    if (column == countColumn) {
      if (bad) {
        return table.rowError(*bad, numberProblem("count", table.cell(*bad, column), badKind) +
                                        " (an empty cell is no flow)");
      }
      if (!any) return table.fileError("the count " + columnText(table, column) + " is empty");
      tables.countColumn = tables.countColumns.size();
    }
    if (bad || !any) continue;
    tables.countColumns.push_back(table.columns()[column]);
    tables.counts.insert(tables.counts.end(), values.begin(), values.end());
  }
  groupRows(tables.rowOrigin, tables.places.size(), tables.outStart, tables.outRows);
  groupRows(tables.rowDest, tables.places.size(), tables.inStart, tables.inRows);
  return std::nullopt;
}

std::string placeText(const Place& place) {
  return place.name == place.id ? quoted(place.id) : quoted(place.name) + " (" + place.id + ")";
}

}  // namespace

bool sanitiseName(std::string& name) {
  bool changed = false;
  for (char& c : name) {
    if (c == ',') {
      c = ';';
      changed = true;
    } else if (c == '\n' || c == '\r') {
      c = ' ';
      changed = true;
    }
  }
  if (!name.empty() && (name.front() == '#' || name.front() == 'e')) {
    name.insert(name.begin(), ' ');
    changed = true;
  }
  return changed;
}

namespace {

// Why a map has no destinations, which would otherwise come out as a lone source in silence.
std::string noDestinationsNote(const FlowTables& tables, const ImportedMap& map) {
  const MapChoice& choice = map.choice;
  const bool out = choice.direction == FlowDirection::Out;
  std::string note = "the map has no destinations: no flow " +
                     std::string(out ? "out of " : "into ") + placeText(tables.places[map.source]);
  if (tables.countColumns.size() > 1 && choice.countColumn < tables.countColumns.size()) {
    note += " in the count column " + quoted(tables.countColumns[choice.countColumn]);
  }
  note += std::string(out ? " reaches" : " comes from") + " another place with a position";
  if (choice.minFlow > 0.0) note += " with the minimum flow or more";
  note += ", so it shows the source alone";
  const FlowDirection other = out ? FlowDirection::In : FlowDirection::Out;
  if (!tables.rowsOf(map.source, other).empty()) {
    note += std::string(" (there are flows ") + (out ? "into" : "out of") + " it)";
  }
  return note;
}

}  // namespace

void appendNumber(std::string& out, double value) {
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

std::span<const std::uint32_t> FlowTables::rowsOf(std::size_t place,
                                                  FlowDirection direction) const {
  const bool out = direction == FlowDirection::Out;
  const std::vector<std::uint32_t>& start = out ? outStart : inStart;
  const std::vector<std::uint32_t>& rows = out ? outRows : inRows;
  return std::span<const std::uint32_t>(rows).subspan(start[place],
                                                      start[place + 1] - start[place]);
}

LoadError FlowTables::flowRowError(std::size_t row, const std::string& message) const {
  return recordError(flowsPath, flowsHaveLines, rowLines[row], message);
}

LoadError FlowTables::placeError(std::size_t place, const std::string& message) const {
  return recordError(locationsPath, locationsHaveLines, placeLines[place], message);
}

std::optional<LoadError> findColumns(const Table& locations, const Table& flows,
                                     const RoleNames& names, RoleColumns& columns) {
  std::optional<LoadError> error;
  const auto find = [&](const Table& table, Role role, bool optional) {
    if (error) return;
    // What the count's message leaves out of the columns that hold numbers.
    RoleColumns taken;
    if (role == Role::Count) {
      for (const Role other : {Role::Origin, Role::Dest}) {
        taken[static_cast<std::size_t>(other)] = columns[static_cast<std::size_t>(other)];
      }
    }
    columns[static_cast<std::size_t>(role)] = findRole(table, role, names, optional, error, taken);
  };
  // lat and lon may be missing together when the layer's points give the positions.
  const auto named = [&names](Role role) { return !names[static_cast<std::size_t>(role)].empty(); };
  const bool positionsFromPoints =
      locations.geometry() != Table::Geometry::None && !named(Role::Lat) && !named(Role::Lon) &&
      !guessColumn(locations, Role::Lat).column && !guessColumn(locations, Role::Lon).column;
  find(locations, Role::Id, false);
  find(locations, Role::Name, true);
  find(locations, Role::Lat, positionsFromPoints);
  find(locations, Role::Lon, positionsFromPoints);
  for (const Role role : kFlowRoles) find(flows, role, false);
  return error;
}

std::optional<FlowTables> makeFlowTables(const Table& locations, const Table& flows,
                                         const RoleColumns& columns, LoadError& error) {
  FlowTables tables;
  tables.locationsPath = locations.path();
  tables.flowsPath = flows.path();
  if (auto problem = readPlaces(locations, columns, tables)) {
    error = std::move(*problem);
    return std::nullopt;
  }
  if (auto problem = readFlows(flows, columns, tables)) {
    error = std::move(*problem);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    const Role role = static_cast<Role>(i);
    const bool ofPlaces =
        std::find(kPlaceRoles.begin(), kPlaceRoles.end(), role) != kPlaceRoles.end();
    const Table& table = ofPlaces ? locations : flows;
    if (columns[i]) tables.roleColumns[i] = table.columns()[*columns[i]];
    const ColumnMatch guess = guessColumn(table, role);
    if (guess.column && !guess.second) tables.guessedColumns[i] = table.columns()[*guess.column];
  }
  return tables;
}

std::optional<FlowTables> readFlowTables(const std::string& locationsPath,
                                         const std::string& flowsPath, const RoleNames& names,
                                         LoadError& error) {
  const auto locations = readTable(locationsPath, error);
  if (!locations) return std::nullopt;
  const auto flows = readTable(flowsPath, error);
  if (!flows) return std::nullopt;
  RoleColumns columns;
  if (auto problem = findColumns(*locations, *flows, names, columns)) {
    error = std::move(*problem);
    return std::nullopt;
  }
  return makeFlowTables(*locations, *flows, columns, error);
}

std::vector<PlaceTotal> placesByTotal(const FlowTables& tables, FlowDirection direction,
                                      std::size_t countColumn) {
  std::vector<PlaceTotal> result;
  if (countColumn >= tables.countColumns.size()) return result;
  std::vector<char> placed(tables.places.size());
  for (std::size_t i = 0; i < placed.size(); ++i) placed[i] = tables.places[i].hasPosition();
  std::vector<double> totals(tables.places.size(), 0.0);
  const std::span<const double> counts = tables.countsOf(countColumn);
  const bool out = direction == FlowDirection::Out;
  for (std::size_t row = 0; row < counts.size(); ++row) {
    const std::uint32_t origin = tables.rowOrigin[row];
    const std::uint32_t dest = tables.rowDest[row];
    if (origin == dest || !(counts[row] > 0.0) || !placed[origin] || !placed[dest]) continue;
    totals[out ? origin : dest] += counts[row];
  }
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (totals[i] > 0.0) result.push_back({i, totals[i]});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const PlaceTotal& a, const PlaceTotal& b) { return a.total > b.total; });
  return result;
}

std::optional<std::size_t> findOrigin(const FlowTables& tables, const std::string& id,
                                      LoadError& error) {
  const auto found = tables.placeById.find(std::string(trimCell(id)));
  if (found == tables.placeById.end()) {
    error = LoadError{
        tables.locationsPath, 0,
        "unknown origin " + quoted(id) + ": no place has that id" + idHint(tables, trimCell(id))};
    return std::nullopt;
  }
  return found->second;
}

std::optional<ImportedMap> makeFlowMap(const FlowTables& tables, const std::string& sourceId,
                                       const MapChoice& choice, LoadError& error) {
  const auto source = findOrigin(tables, sourceId, error);
  if (!source) return std::nullopt;
  return makeFlowMap(tables, *source, choice, error);
}

std::optional<ImportedMap> makeFlowMap(const FlowTables& tables, std::size_t source,
                                       const MapChoice& choice, LoadError& error) {
  if (source >= tables.places.size() || choice.countColumn >= tables.countColumns.size() ||
      !(choice.minFlow >= 0.0) || std::isinf(choice.minFlow)) {
    error = LoadError{tables.flowsPath, 0, "no such source, count column or minimum flow"};
    return std::nullopt;
  }
  const Place& origin = tables.places[source];
  if (!origin.hasPosition()) {
    error = tables.placeError(source, "the source " + placeText(origin) +
                                          " has no position (its lat and lon are empty or NaN)");
    return std::nullopt;
  }
  const bool out = choice.direction == FlowDirection::Out;
  const std::span<const double> counts = tables.countsOf(choice.countColumn);
  ImportedMap map;
  map.source = source;
  map.choice = choice;

  // Destinations in the order the flows table first names them, with their summed counts.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> slot(tables.places.size(), kNone);
  std::vector<std::size_t> order;
  std::vector<double> sums;
  // The last row that added to each sum, and how many did: for a sum too small to keep.
  std::vector<std::uint32_t> lastRows;
  std::vector<std::uint32_t> rowsAdded;
  // Destinations whose sum went beyond single precision: the row that took it there, the sum
  // then and whether it was that row alone.
  struct Overflow {
    std::uint32_t destination;
    std::uint32_t row;
    double sum;
    bool oneRow;
  };
  std::vector<Overflow> overflowed;
  for (const std::uint32_t row : tables.rowsOf(source, choice.direction)) {
    const double count = counts[row];
    if (std::isnan(count)) continue;  // an empty cell: no flow
    const std::uint32_t other = out ? tables.rowDest[row] : tables.rowOrigin[row];
    if (other == source) {
      ++map.selfFlowsSkipped;
      continue;
    }
    if (!(count > 0.0)) {
      ++map.nonPositiveSkipped;
      continue;
    }
    if (!tables.places[other].hasPosition()) {
      ++map.unplacedSkipped;
      continue;
    }
    if (slot[other] == kNone) {
      slot[other] = static_cast<std::uint32_t>(order.size());
      order.push_back(other);
      sums.push_back(0.0);
      lastRows.push_back(row);
      rowsAdded.push_back(0);
    }
    const std::uint32_t k = slot[other];
    lastRows[k] = row;
    ++rowsAdded[k];
    const bool wasFinite = sums[k] <= kMaxFlmFloat;
    sums[k] += count;
    if (wasFinite && !(sums[k] <= kMaxFlmFloat)) {
      overflowed.push_back({k, row, sums[k], sums[k] == count});
    }
  }

  std::vector<char> kept(order.size(), 1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (sums[k] < choice.minFlow) {
      kept[k] = 0;
      ++map.belowMinimum;
      map.belowMinimumFlow += sums[k];
    }
  }
  // "the count from A to B is " or "the counts from A to B add up to ".
  const auto countOf = [&](std::size_t destination, bool oneRow) {
    const Place& place = tables.places[order[destination]];
    const std::string pair = out ? placeText(origin) + " to " + placeText(place)
                                 : placeText(place) + " to " + placeText(origin);
    return oneRow ? "the count from " + pair + " is " : "the counts from " + pair + " add up to ";
  };
  for (const Overflow& o : overflowed) {
    if (!kept[o.destination]) continue;
    error = tables.flowRowError(
        o.row, countOf(o.destination, o.oneRow) + numberText(o.sum) +
                   ", beyond single precision (about 3.4e38), which a .flm map cannot hold");
    return std::nullopt;
  }
  // The reader keeps flows as floats: a flow that would come back as 0 would be drawn as none.
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (!kept[k] || static_cast<float>(sums[k]) != 0.0f) continue;
    error = tables.flowRowError(
        lastRows[k], countOf(k, rowsAdded[k] == 1) + numberText(sums[k]) +
                         ", too small for single precision (below about 1e-45), which a .flm "
                         "map would keep as 0");
    return std::nullopt;
  }

  for (std::size_t k = 0; k < order.size(); ++k) {
    if (!kept[k]) continue;
    map.totalFlow += static_cast<double>(static_cast<float>(sums[k]));
    if (map.totalFlow > maxTotalFlow) {
      error = LoadError{tables.flowsPath, 0,
                        "the flows of the map add up to more than 1e37 (at " +
                            placeText(tables.places[order[k]]) + "), which a .flm map cannot hold"};
      return std::nullopt;
    }
    map.destinations.push_back(order[k]);
    map.flows.push_back(sums[k]);
  }
  if (map.destinations.size() > maxDestinations) {
    error = LoadError{tables.flowsPath, 0,
                      "the map would have " + std::to_string(map.destinations.size()) +
                          " destinations, more than the 1000000 a .flm map can hold"};
    return std::nullopt;
  }

  std::string& text = map.text;
  text += "# made by flowmap-import from " + shownText(tables.locationsPath) + " and " +
          shownText(tables.flowsPath) + "\n";
  text += "# origin " + shownText(origin.id) + ", flows " + (out ? "out of it" : "into it");
  if (tables.countColumns.size() > 1) {
    text += ", count " + shownText(tables.countColumns[choice.countColumn]);
  }
  text += "\n";
  if (choice.minFlow > 0.0) {
    text += "# destinations with less than ";
    appendNumber(text, choice.minFlow);
    text += " left out: " + std::to_string(map.belowMinimum) + ", with a flow of ";
    appendNumber(text, map.belowMinimumFlow);
    text += "\n";
  }
  const auto placeLine = [&](std::size_t index, const double* count) {
    const std::size_t lineStart = text.size();
    std::string name = tables.places[index].name;
    if (sanitiseName(name)) ++map.namesChanged;
    text += name;
    text += ", ";
    appendNumber(text, tables.places[index].lon);
    text += ", ";
    appendNumber(text, tables.places[index].lat);
    if (count != nullptr) {
      text += ", ";
      appendNumber(text, *count);
    }
    if (text.size() - lineStart > maxLineLength) {
      error = tables.placeError(index, "the name of " + placeText(tables.places[index]) +
                                           " makes a .flm line longer than 1 MiB");
      return false;
    }
    text += '\n';
    if (text.size() > maxFileSize) {
      error = LoadError{tables.flowsPath, 0,
                        "the map would be larger than the 512 MiB a .flm "
                        "file may be"};
      return false;
    }
    return true;
  };
  if (!placeLine(source, nullptr)) return std::nullopt;
  for (std::size_t i = 0; i < map.destinations.size(); ++i) {
    if (!placeLine(map.destinations[i], &map.flows[i])) return std::nullopt;
  }
  return map;
}

namespace {

// "1 flow", "2 flows": a count and its noun, singular or plural as the count asks.
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::vector<std::string> importNotes(const FlowTables& tables, const ImportedMap& map) {
  std::vector<std::string> notes;
  // Only what was really skipped: a kind of row of which there was none is not news.
  std::vector<std::string> skipped;
  if (map.selfFlowsSkipped > 0) {
    skipped.push_back(counted(map.selfFlowsSkipped, "flow", "flows") + " from a place to itself");
  }
  if (map.nonPositiveSkipped > 0) {
    skipped.push_back(counted(map.nonPositiveSkipped, "flow", "flows") + " of 0 or below");
  }
  if (!skipped.empty()) {
    notes.push_back("skipped " + skipped[0] + (skipped.size() > 1 ? " and " + skipped[1] : ""));
  }
  const auto someOf = [](const std::vector<std::string>& names, std::size_t all) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + names[i];
    return shownText(text + (all > names.size() ? ", …" : ""));
  };
  if (!tables.unplaced.empty()) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < tables.unplaced.size() && i < kUnplacedNamed; ++i) {
      names.push_back(tables.places[tables.unplaced[i]].name);
    }
    std::string note = counted(tables.unplaced.size(), "place has", "places have") +
                       " no position (" + someOf(names, tables.unplaced.size()) + "); left out";
    if (map.unplacedSkipped > 0) {
      note += ", with the " + counted(map.unplacedSkipped, "flow", "flows") + " of this map that " +
              (map.unplacedSkipped == 1 ? "needs " : "need ") +
              (tables.unplaced.size() == 1 ? "it" : "them");
    }
    notes.push_back(note);
  }
  if (tables.unknownRows > 0) {
    notes.push_back(counted(tables.unknownRows, "row", "rows") + " of " + tables.flowsPath +
                    (tables.unknownRows == 1 ? " names a place that " : " name places that ") +
                    tables.locationsPath + " does not have (" +
                    someOf(tables.unknownIds, tables.unknownIdCount) + "); left out");
  }
  if (map.belowMinimum > 0) {
    std::string flow;
    appendNumber(flow, map.belowMinimumFlow);
    notes.push_back("left out " + counted(map.belowMinimum, "destination", "destinations") +
                    " below the minimum flow, with " + flow + " in all");
  }
  if (map.destinations.empty()) notes.push_back(noDestinationsNote(tables, map));
  if (map.namesChanged > 0) {
    notes.push_back("changed " + counted(map.namesChanged, "name", "names") +
                    " that a .flm line cannot hold as they are (a comma became a "
                    "semicolon, a line break a space, a leading \"#\" or \"e\" got a space "
                    "before it)");
  }
  return notes;
}

}  // namespace flowmap::geo
