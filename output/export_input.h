#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "output/export_options.h"
#include "output/export_run.h"
#include "scene/open_map.h"

namespace flowmap {

// The maps an export's input holds: one, or one for each count column of a stream (what
// flowmap-import writes for --column count=FIRST:LAST), which only a web page shows. Every
// column is drawn with the same widths, the largest column's total at the widest, unless the
// options give a width reference.
struct ExportInput {
  std::vector<OpenedMap> maps;
  std::vector<std::string> columnNames;  // empty for a map of its own
  std::optional<LoadError> error;        // a stream that does not split into columns
  std::optional<std::string> refused;    // a stream for another format: a usage error
  // The export's columns over the maps, valid while this lives.
  std::vector<ExportColumn> columns() const;
};

ExportInput openExportInput(const std::string& text, const std::string& name,
                            const ExportOptions& options, OpenOptions open);

}  // namespace flowmap
