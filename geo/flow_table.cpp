#include "geo/flow_table.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <locale.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "geo/gdal_support.h"

namespace flowmap::geo {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The line on which each record of a CSV file starts: record 0 is the header. OGR skips empty
// lines and lets quoted fields run over several lines, so its feature numbers are not lines;
// this follows the quotes only as far as needed to tell where records start.
std::vector<int> csvRecordLines(const std::string& path) {
  std::vector<int> starts;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return starts;
  bool quoted = false;
  bool lineEmpty = true;
  int line = 1;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        ++line;
        if (!quoted) lineEmpty = true;
        continue;
      }
      if (c == '\r') continue;
      if (!quoted && lineEmpty) {
        starts.push_back(line);
        lineEmpty = false;
      }
      if (c == '"') quoted = !quoted;
    }
  }
  std::fclose(f);
  return starts;
}

// Where a row of a table is, for messages: a line of a CSV file, else the feature's number.
class RowPlaces {
 public:
  explicit RowPlaces(std::string path, bool csv) : path_(std::move(path)), csv_(csv) {}
  // row counts from 1 in reading order.
  LoadError error(std::size_t row, const std::string& message) const {
    // The file is scanned for its record lines only when a message needs one.
    if (csv_ && !lines_) lines_ = csvRecordLines(path_);
    if (lines_ && row < lines_->size()) return LoadError{path_, (*lines_)[row], message};
    return LoadError{path_, 0, "feature " + std::to_string(row) + ": " + message};
  }
  LoadError fileError(const std::string& message) const { return LoadError{path_, 0, message}; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool csv_;
  mutable std::optional<std::vector<int>> lines_;
};

struct OpenedTable {
  DatasetPtr dataset;
  OGRLayer* layer = nullptr;
  bool csv = false;
};

std::optional<OpenedTable> openTable(const std::string& path, LoadError& error) {
  ensureGdalRegistered();
  GdalErrorCapture quiet;
  // Every CSV column as text: numbers are checked here, so a bad one is reported, not zeroed.
  const char* options[] = {"AUTODETECT_TYPE=NO", "EMPTY_STRING_AS_NULL=NO", nullptr};
  OpenedTable table;
  table.dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                        options, nullptr));
  if (!table.dataset) {
    const std::string why = quiet.lastError();
    error = LoadError{path, 0,
                      "cannot be read as a table (" +
                          (why.empty() ? std::string("not a file that OGR reads") : why) + ")"};
    return std::nullopt;
  }
  if (table.dataset->GetLayerCount() < 1) {
    error = LoadError{path, 0, "holds no table"};
    return std::nullopt;
  }
  table.layer = table.dataset->GetLayer(0);
  GDALDriver* driver = table.dataset->GetDriver();
  table.csv = driver != nullptr && std::string_view(driver->GetDescription()) == "CSV";
  return table;
}

// The index of the first column whose name, in any case, is one of names; -1 when none is.
int findColumn(OGRLayer& layer, std::initializer_list<std::string_view> names) {
  OGRFeatureDefn* definition = layer.GetLayerDefn();
  for (int i = 0; i < definition->GetFieldCount(); ++i) {
    std::string name = lower(trim(definition->GetFieldDefn(i)->GetNameRef()));
    if (name.starts_with("\xEF\xBB\xBF")) name.erase(0, 3);
    if (std::find(names.begin(), names.end(), name) != names.end()) return i;
  }
  return -1;
}

std::string field(const OGRFeature& feature, int index) {
  if (!feature.IsFieldSetAndNotNull(index)) return {};
  return feature.GetFieldAsString(index);
}

// A whole field as a number in the C locale; the message says what is wrong.
std::optional<double> number(const std::string& text, const char* column, std::string& message) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string value(trim(text));
  if (value.empty()) {
    message = std::string(column) + " is empty";
    return std::nullopt;
  }
  char* end = nullptr;
  const double result = strtod_l(value.c_str(), &end, cLocale);
  if (end != value.c_str() + value.size() || !std::isfinite(result)) {
    message = std::string(column) + " '" + value + "' is not a number";
    return std::nullopt;
  }
  return result;
}

std::optional<LoadError> readLocations(const std::string& path, FlowTables& tables) {
  LoadError error;
  auto table = openTable(path, error);
  if (!table) return error;
  OGRLayer& layer = *table->layer;
  const RowPlaces places(path, table->csv);
  const int idColumn = findColumn(layer, {"id"});
  const int nameColumn = findColumn(layer, {"name"});
  const int latColumn = findColumn(layer, {"lat", "latitude"});
  const int lonColumn = findColumn(layer, {"lon", "lng", "long", "longitude"});
  const bool fromColumns = latColumn >= 0 && lonColumn >= 0;
  const bool pointLayer = wkbFlatten(layer.GetGeomType()) == wkbPoint;
  const auto missing = [&](const char* name) {
    return places.fileError(std::string("no column \"") + name +
                            "\" (the locations table needs: id, name, lat, lon)");
  };
  if (idColumn < 0) return missing("id");
  if (nameColumn < 0) return missing("name");
  if (!fromColumns && !pointLayer) return missing(latColumn < 0 ? "lat" : "lon");
  // A point layer in another coordinate system is taken to longitude/latitude.
  std::unique_ptr<OGRCoordinateTransformation> toLonLat;
  if (!fromColumns && layer.GetSpatialRef() != nullptr) {
    GdalErrorCapture quiet;
    toLonLat = transformToLonLat(*layer.GetSpatialRef());
    if (!toLonLat) return places.fileError("cannot take the points to longitude and latitude");
  }

  std::vector<std::size_t> rowOf;  // the row of each place, for the message about a repeat
  std::size_t row = 0;
  layer.ResetReading();
  for (const auto& feature : layer) {
    ++row;
    Place place;
    place.id = field(*feature, idColumn);
    place.name = field(*feature, nameColumn);
    std::string message;
    if (fromColumns) {
      const auto lat = number(field(*feature, latColumn), "lat", message);
      const auto lon = lat ? number(field(*feature, lonColumn), "lon", message) : std::nullopt;
      if (!lat || !lon) return places.error(row, message);
      place.lat = *lat;
      place.lon = *lon;
    } else {
      const OGRGeometry* geometry = feature->GetGeometryRef();
      if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbPoint) {
        return places.error(row, "has no point");
      }
      place.lon = geometry->toPoint()->getX();
      place.lat = geometry->toPoint()->getY();
      if (toLonLat && !toLonLat->Transform(1, &place.lon, &place.lat)) {
        return places.error(row, "the point cannot be taken to longitude and latitude");
      }
    }
    if (!(std::fabs(place.lat) <= 90.0)) {
      return places.error(row, "lat " + numberText(place.lat) + " is outside -90 to 90");
    }
    if (!(std::fabs(place.lon) <= 180.0)) {
      return places.error(row, "lon " + numberText(place.lon) + " is outside -180 to 180");
    }
    const auto [at, added] = tables.placeById.emplace(place.id, tables.places.size());
    if (!added) {
      const LoadError first = places.error(rowOf[at->second], "");
      return places.error(
          row, "id '" + place.id + "' is already used" +
                   (first.line > 0 ? " on line " + std::to_string(first.line) : std::string()));
    }
    tables.places.push_back(std::move(place));
    rowOf.push_back(row);
  }
  return std::nullopt;
}

std::optional<LoadError> readFlows(const std::string& path, FlowTables& tables) {
  LoadError error;
  auto table = openTable(path, error);
  if (!table) return error;
  OGRLayer& layer = *table->layer;
  const RowPlaces rows(path, table->csv);
  const int originColumn = findColumn(layer, {"origin"});
  const int destColumn = findColumn(layer, {"dest", "destination"});
  const int countColumn = findColumn(layer, {"count"});
  for (const auto& [column, name] :
       {std::pair{originColumn, "origin"}, std::pair{destColumn, "dest"},
        std::pair{countColumn, "count"}}) {
    if (column < 0) {
      return rows.fileError(std::string("no column \"") + name +
                            "\" (the flows table needs: origin, dest, count)");
    }
  }
  std::size_t row = 0;
  layer.ResetReading();
  for (const auto& feature : layer) {
    ++row;
    FlowRow flow;
    for (const auto& [column, name, index] : {std::tuple{originColumn, "origin", &flow.origin},
                                              std::tuple{destColumn, "dest", &flow.dest}}) {
      const std::string id = field(*feature, column);
      const auto found = tables.placeById.find(id);
      if (found == tables.placeById.end()) {
        return rows.error(
            row, std::string(name) + " '" + id + "' is not an id in " + tables.locationsPath);
      }
      *index = found->second;
    }
    std::string message;
    const auto count = number(field(*feature, countColumn), "count", message);
    if (!count) return rows.error(row, message);
    flow.count = *count;
    tables.flows.push_back(flow);
  }
  return std::nullopt;
}

// The name as the format can hold it: no comma (it ends the name), no line break, and no "#"
// or "e" where the line starts (they make a comment or an edge-routing line).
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

void appendNumber(std::string& out, double value) {
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

std::string commentText(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

std::optional<FlowTables> readFlowTables(const std::string& locationsPath,
                                         const std::string& flowsPath, LoadError& error) {
  FlowTables tables;
  tables.locationsPath = locationsPath;
  tables.flowsPath = flowsPath;
  if (auto problem = readLocations(locationsPath, tables)) {
    error = std::move(*problem);
    return std::nullopt;
  }
  if (auto problem = readFlows(flowsPath, tables)) {
    error = std::move(*problem);
    return std::nullopt;
  }
  return tables;
}

std::vector<PlaceTotal> placesByTotal(const FlowTables& tables, FlowDirection direction) {
  std::vector<double> totals(tables.places.size(), 0.0);
  for (const FlowRow& flow : tables.flows) {
    if (flow.origin == flow.dest || !(flow.count > 0.0)) continue;
    totals[direction == FlowDirection::Out ? flow.origin : flow.dest] += flow.count;
  }
  std::vector<PlaceTotal> result;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (totals[i] > 0.0) result.push_back({i, totals[i]});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const PlaceTotal& a, const PlaceTotal& b) { return a.total > b.total; });
  return result;
}

std::optional<ImportedMap> makeFlowMap(const FlowTables& tables, const std::string& originId,
                                       FlowDirection direction, LoadError& error) {
  const auto found = tables.placeById.find(originId);
  if (found == tables.placeById.end()) {
    error = LoadError{tables.locationsPath, 0,
                      "unknown origin '" + originId + "': no place has that id"};
    return std::nullopt;
  }
  const std::size_t origin = found->second;
  ImportedMap map;
  // Destinations in the order the flows table first names them, with their summed counts.
  std::vector<std::size_t> order;
  std::unordered_map<std::size_t, double> sums;
  for (const FlowRow& flow : tables.flows) {
    const bool out = direction == FlowDirection::Out;
    if ((out ? flow.origin : flow.dest) != origin) continue;
    const std::size_t other = out ? flow.dest : flow.origin;
    if (other == origin) {
      ++map.selfFlowsSkipped;
      continue;
    }
    if (!(flow.count > 0.0)) {
      ++map.nonPositiveSkipped;
      continue;
    }
    const auto [at, added] = sums.emplace(other, 0.0);
    if (added) order.push_back(other);
    at->second += flow.count;
  }

  std::string& text = map.text;
  text += "# made by flowmap-import from " + commentText(tables.locationsPath) + " and " +
          commentText(tables.flowsPath) + "\n";
  text += "# origin " + commentText(originId) + ", flows " +
          (direction == FlowDirection::Out ? "out of it" : "into it") + "\n";
  const auto placeLine = [&](std::size_t index, const double* count) {
    const Place& place = tables.places[index];
    std::string name = place.name;
    if (sanitiseName(name)) ++map.namesChanged;
    text += name;
    text += ", ";
    appendNumber(text, place.lon);
    text += ", ";
    appendNumber(text, place.lat);
    if (count != nullptr) {
      text += ", ";
      appendNumber(text, *count);
    }
    text += '\n';
  };
  placeLine(origin, nullptr);
  for (const std::size_t other : order) placeLine(other, &sums[other]);
  map.destinations = order.size();
  return map;
}

std::vector<std::string> importNotes(const ImportedMap& map) {
  std::vector<std::string> notes;
  if (map.selfFlowsSkipped > 0 || map.nonPositiveSkipped > 0) {
    notes.push_back("skipped " + std::to_string(map.selfFlowsSkipped) +
                    " flow(s) from a place to itself and " +
                    std::to_string(map.nonPositiveSkipped) + " flow(s) of 0 or below");
  }
  if (map.namesChanged > 0) {
    notes.push_back("changed " + std::to_string(map.namesChanged) +
                    " name(s) that a .flm line cannot hold as they are (a comma became a "
                    "semicolon, a line break a space, a leading \"#\" or \"e\" got a space "
                    "before it)");
  }
  return notes;
}

}  // namespace flowmap::geo
