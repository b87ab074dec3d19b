// The flow-table import: any bytes give tables or an error, and every map made from tables
// loads in the .flm reader with the destinations and flows the import reports.
//
// The input is split at its first two RS bytes (0x1E): the locations table, the flows table
// and, when there is a third part, a .csvt sidecar written beside both tables. Without a
// separator the input is the flows table of a small fixed locations table. With a sidecar the
// tables are also read from files, which must give the same cells as reading the bytes.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "fuzz/fuzz_checks.h"
#include "geo/flow_table.h"
#include "geo/table.h"

using flowmap::fuzz::require;
namespace geo = flowmap::geo;

namespace {

constexpr std::string_view kLocations =
    "id,name,lat,lon\nS,Source,0,0\nA,Alpha,1,1\nB,\"Beta, B\",-2,3\nC,Gamma,NaN,NaN\n";

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "flowmap-fuzz-table-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(static_cast<bool>(out), "the scratch file is written");
}

bool sameTable(const geo::Table& a, const geo::Table& b) {
  if (a.columns() != b.columns() || a.rowCount() != b.rowCount()) return false;
  for (std::size_t row = 0; row < a.rowCount(); ++row) {
    if (a.rowLine(row) != b.rowLine(row)) return false;
    for (std::size_t column = 0; column < a.columnCount(); ++column) {
      if (a.cell(row, column) != b.cell(row, column)) return false;
    }
  }
  return true;
}

void checkTable(const geo::Table& table) {
  require(table.columnCount() > 0 && table.rowCount() > 0, "a table has columns and rows");
  for (std::size_t row = 1; row < table.rowCount(); ++row) {
    require(table.rowLine(row) > table.rowLine(row - 1), "rows start on later and later lines");
  }
}

// One table from bytes, and from a file with the sidecar beside it when there is one.
std::optional<geo::Table> readBoth(std::string_view bytes, const char* name,
                                   const std::optional<std::string_view>& sidecar) {
  flowmap::LoadError error;
  auto table = geo::parseTextTable(bytes, name, error);
  if (table) {
    checkTable(*table);
  } else {
    require(!error.message.empty() && error.file == name, "an error names the file and the fault");
  }
  if (!sidecar) return table;
  const std::filesystem::path path = scratch() / name;
  write(path, bytes);
  write(std::filesystem::path(path).replace_extension(".csvt"), *sidecar);
  flowmap::LoadError fileError;
  const auto fromFile = geo::readTable(path.string(), fileError);
  require(fromFile.has_value() == table.has_value(), "a sidecar does not change what is read");
  if (table) require(sameTable(*table, *fromFile), "a sidecar does not change a cell");
  if (!table) require(fileError.message == error.message, "nor the error");
  return table;
}

void checkMap(const geo::FlowTables& tables, std::size_t source, const geo::MapChoice& choice) {
  flowmap::LoadError error;
  const auto map = geo::makeFlowMap(tables, source, choice, error);
  if (!map) {
    require(!error.message.empty(), "a refused map says why");
    return;
  }
  require(map->destinations.size() == map->flows.size(), "a flow for each destination");
  flowmap::DataSet set;
  const auto refused = set.loadFromText(map->text, "imported.flm");
  require(!refused, "the reader loads every map the import makes");
  const std::vector<flowmap::FlowNode*> read = set.destinations();
  require(read.size() == map->destinations.size(), "the reader finds every destination");
  for (std::size_t i = 0; i < read.size(); ++i) {
    require(map->flows[i] > 0.0 && map->flows[i] >= choice.minFlow,
            "only positive flows at or above the minimum are drawn");
    require(read[i]->flow == static_cast<float>(map->flows[i]), "each flow as the sum says");
    require(read[i]->flow > 0.0f, "no flow comes back as 0");
    require(tables.places[map->destinations[i]].hasPosition(), "only places with a position");
  }
  (void)geo::importNotes(tables, *map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view locations = kLocations;
  std::string_view flows = input;
  std::optional<std::string_view> sidecar;
  if (const std::size_t first = input.find('\x1e'); first != std::string_view::npos) {
    locations = input.substr(0, first);
    flows = input.substr(first + 1);
    if (const std::size_t second = flows.find('\x1e'); second != std::string_view::npos) {
      sidecar = flows.substr(second + 1);
      flows = flows.substr(0, second);
    }
  }
  const auto places = readBoth(locations, "locations.csv", sidecar);
  const auto rows = readBoth(flows, "flows.csv", sidecar);
  if (!places || !rows) return 0;

  geo::RoleColumns columns;
  if (geo::findColumns(*places, *rows, {}, columns)) return 0;
  flowmap::LoadError error;
  const auto tables = geo::makeFlowTables(*places, *rows, columns, error);
  if (!tables) {
    require(!error.message.empty(), "refused tables say why");
    return 0;
  }
  require(tables->countColumn < tables->countColumns.size(), "the count is a count column");
  require(tables->counts.size() == tables->countColumns.size() * tables->rowCount(),
          "a count for every row of every count column");
  for (const double count : tables->counts) require(!std::isinf(count), "counts are finite");

  // The largest sources of each direction, in the first count columns, with and without a
  // minimum.
  for (const auto direction : {geo::FlowDirection::Out, geo::FlowDirection::In}) {
    for (std::size_t column = 0; column < tables->countColumns.size() && column < 3; ++column) {
      const auto totals = geo::placesByTotal(*tables, direction, column);
      for (std::size_t i = 0; i < totals.size() && i < 2; ++i) {
        require(tables->places[totals[i].place].hasPosition(), "sources have a position");
        checkMap(*tables, totals[i].place, {direction, column, 0.0});
        checkMap(*tables, totals[i].place, {direction, column, totals[i].total / 4});
      }
    }
  }
  return 0;
}
