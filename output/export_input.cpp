/*
 * Turns export input text into opened maps: plain text becomes one map, while a column stream is
 * split into one map per count column, and only html output accepts that. A split failure or a
 * non-html format comes back in error or refused with no maps; columns() then pairs each map with
 * its name and scene.
 */
#include "output/export_input.h"

#include <utility>

#include "data/column_stream.h"

namespace flowmap {

std::vector<ExportColumn> ExportInput::columns() const {
  std::vector<ExportColumn> result;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    // Only the column-stream path fills columnNames, so a single map gets an empty name.
    result.push_back(
        {columnNames.empty() ? std::string() : columnNames[i], maps[i].map.get(), &maps[i].scene});
  }
  return result;
}

ExportInput openExportInput(const std::string& text, const std::string& name,
                            const ExportOptions& options, OpenOptions open) {
  ExportInput input;
  if (!isColumnStream(text)) {
    input.maps.push_back(openMapFromText(text, name, open));
    fitMergedMap(options, open, input.maps.back());
    return input;
  }
  std::vector<ColumnMap> columns;
  if (auto bad = splitColumnStream(text, name, columns)) {
    input.error = std::move(bad);
    return input;
  }
  if (options.format != "html") {
    input.refused = name + " holds a map for each of " + std::to_string(columns.size()) +
                    " count column" + (columns.size() == 1 ? "" : "s") +
                    "; only a web page (--format html) shows them";
    return input;
  }
  // With no width reference given, every column map is opened against the same largest column
  // total.
  if (!open.scene.widthReference) {
    const double largest = largestColumnTotal(columns);
    if (largest > 0.0) open.scene.widthReference = static_cast<float>(largest);
  }
  for (ColumnMap& column : columns) {
    input.maps.push_back(openMapFromText(column.text, name, open));
    fitMergedMap(options, open, input.maps.back());
    input.columnNames.push_back(std::move(column.name));
    // Frees each column's text once its map is open.
    column.text = std::string();
  }
  return input;
}

}  // namespace flowmap
