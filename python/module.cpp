// _flowmap: the compiled half of the Python package. A map is kept as the .flm text the
// programs read; writing it runs the exporter's own parsing of its arguments, the same load
// and the same writers, so Python and the command line give the same bytes. Tables are read
// and maps made from them by the importer's code.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/column_stream.h"
#include "data/data_set.h"
#include "export/text_sink.h"
#include "geo/basemap.h"
#include "geo/column_roles.h"
#include "geo/flow_table.h"
#include "geo/projection.h"
#include "geo/table.h"
#include "geo/table_choice.h"
#include "output/export_input.h"
#include "output/export_options.h"
#include "output/export_run.h"
#include "scene/open_map.h"

namespace py = pybind11;

namespace {

using flowmap::LoadError;

// What goes wrong inside an input or an option: a ValueError in Python.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A file that cannot be opened or read: an OSError in Python.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void raise(const LoadError& error) {
  const bool file = error.line == 0 && (error.message.starts_with("cannot open file") ||
                                        error.message.starts_with("cannot read file"));
  if (file) throw FileError(error.toString());
  throw InputError(error.toString());
}

// Where an export goes before Python gets it: a file in memory, written through the
// writers' fixed buffer as flowmap-export writes a file. A string grown to the size of a
// large export (a GeoJSON of 100,000 strokes is 400 MB) would copy and touch it twice over.
class MemoryFile {
 public:
  MemoryFile() {
    const int fd = ::memfd_create("flowmap-export", MFD_CLOEXEC);
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
      if (fd >= 0) ::close(fd);
      throw FileError(std::string("cannot make a file in memory: ") + std::strerror(errno));
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { std::fclose(file_); }

  std::FILE* file() const { return file_; }

  // What was written, as str (UTF-8) or bytes, read straight into the new object.
  py::object take(bool text) const {
    struct stat status {};
    if (::fstat(::fileno(file_), &status) != 0) failed();
    const auto size = static_cast<std::size_t>(status.st_size);
    const auto length = static_cast<Py_ssize_t>(size);
    if (!text) {
      auto bytes = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, length));
      if (!bytes) throw py::error_already_set();
      readInto(PyBytes_AS_STRING(bytes.ptr()), size);
      return bytes;
    }
    // Exports are ASCII but for the names in them, so the text is read as an ASCII str and
    // only decoded as UTF-8 when it is not one.
    auto ascii = py::reinterpret_steal<py::object>(PyUnicode_New(length, 127));
    if (!ascii) throw py::error_already_set();
    char* data = static_cast<char*>(PyUnicode_DATA(ascii.ptr()));
    readInto(data, size);
    const bool isAscii =
        std::all_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (isAscii) return ascii;
    auto decoded = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(data, length, "strict"));
    if (!decoded) throw py::error_already_set();
    return decoded;
  }

 private:
  [[noreturn]] static void failed() {
    throw FileError(std::string("cannot read the export in memory: ") + std::strerror(errno));
  }

  // Reads the whole file into target, which holds its size.
  void readInto(char* target, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got =
          ::pread(::fileno(file_), target + done, size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) failed();
      done += static_cast<std::size_t>(got);
    }
  }

  std::FILE* file_ = nullptr;
};

// What flowmap-export writes for the input text (one map, or a stream of count columns) with
// these arguments, into file.
void exportTo(const std::string& input, const std::string& name, std::vector<std::string> arguments,
              const std::string& basemapDir, MemoryFile& file) {
  flowmap::ExportOptions options;
  arguments.emplace_back("--");
  arguments.push_back(name);
  const flowmap::ArgumentsResult parsed = flowmap::parseExportArguments(arguments, options);
  if (parsed.error) throw InputError(*parsed.error);
  std::string problem;
  const auto projection = flowmap::geo::parseProjection(options.geography.projection, problem);
  if (!projection) throw InputError(problem);

  const flowmap::ExportInput opened = flowmap::openExportInput(
      input, name, options,
      flowmap::exportOpenOptions(options, flowmap::geo::projectionFactory(*projection)));
  if (opened.error) raise(*opened.error);
  if (opened.refused) throw InputError(*opened.refused);
  for (std::size_t i = 0; i < opened.maps.size(); ++i) {
    if (!opened.maps[i].error) continue;
    if (opened.columnNames.empty()) raise(*opened.maps[i].error);
    throw InputError(opened.maps[i].error->toString() + " (count column " + opened.columnNames[i] +
                     ")");
  }
  const flowmap::LaidOutMap& map = *opened.maps.front().map;

  std::optional<flowmap::BasemapLayer> basemap;
  if (options.isPicture() && !options.geography.basemap.empty()) {
    const auto source =
        flowmap::geo::resolveBasemap(options.geography.basemap, problem, basemapDir);
    if (source) basemap = flowmap::geo::readBasemap(*source, map.projection.get(), problem);
    if (!basemap) throw InputError(problem);
  }
  flowmap::ExportRun run(options, opened.columns(), basemap ? &*basemap : nullptr);
  if (const auto error = run.prepare()) throw InputError(*error);
  flowmap::TextSink sink(file.file());
  if (const auto error = run.write(sink)) throw InputError(name + ": " + *error);
  if (!sink.finish())
    throw FileError(std::string("cannot write the export in memory: ") + std::strerror(errno));
}

py::object writeExport(const std::string& input, const std::string& name,
                       std::vector<std::string> arguments, const std::string& basemapDir,
                       bool text) {
  MemoryFile out;
  {
    // Layouts of large maps take seconds; the input is never changed, so other threads may
    // use this map and others meanwhile.
    py::gil_scoped_release release;
    exportTo(input, name, std::move(arguments), basemapDir, out);
  }
  return out.take(text);
}

// A map as the .flm text the programs read, with its places read once for Python to look at.
class Map {
 public:
  Map(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {
    flowmap::DataSet data;
    if (const auto error = data.loadFromText(text_, name_)) raise(*error);
    const flowmap::FlowNode* source = data.source();
    sourceName_ = source->name;
    sourceX_ = source->position.x;
    sourceY_ = source->position.y;
    for (const flowmap::FlowNode* node : data.destinations()) {
      names_.push_back(node->name);
      x_.push_back(node->position.x);
      y_.push_back(node->position.y);
      flow_.push_back(node->flow);
      totalFlow_ += static_cast<double>(node->flow);
    }
  }

  const std::string& text() const { return text_; }
  const std::string& name() const { return name_; }
  py::tuple source() const { return py::make_tuple(sourceName_, sourceX_, sourceY_); }
  double totalFlow() const { return totalFlow_; }
  // Names, x, y and flow of the destinations, in file order.
  py::tuple destinations() const {
    return py::make_tuple(names_, py::array_t<float>(x_.size(), x_.data()),
                          py::array_t<float>(y_.size(), y_.data()),
                          py::array_t<float>(flow_.size(), flow_.data()));
  }

  // The export flowmap-export makes with these arguments (its input left out): bytes, or str
  // for a text format. Bundled basemaps are looked for in basemapDir.
  py::object write(std::vector<std::string> arguments, const std::string& basemapDir,
                   bool text) const {
    return writeExport(text_, name_, std::move(arguments), basemapDir, text);
  }

 private:
  std::string text_;
  std::string name_;
  std::string sourceName_;
  float sourceX_ = 0.0f;
  float sourceY_ = 0.0f;
  std::vector<std::string> names_;
  std::vector<float> x_, y_, flow_;
  double totalFlow_ = 0.0;
};

// A map from columns of numbers: the .flm text written from them in one pass, names made
// writable as the importer makes them.
Map mapFromArrays(const std::string& sourceName, double sourceX, double sourceY,
                  const std::vector<std::string>& names,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>& x,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>& y,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>& flow) {
  const std::size_t count = names.size();
  const std::pair<const char*,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>*>
      columns[] = {{"x", &x}, {"y", &y}, {"flow", &flow}};
  for (const auto& [label, column] : columns) {
    if (column->ndim() != 1 || static_cast<std::size_t>(column->shape(0)) != count) {
      throw InputError(std::string(label) + " has " + std::to_string(column->size()) +
                       " values for " + std::to_string(count) + " names");
    }
    const double* values = column->data();
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isfinite(values[i])) {
        throw InputError(std::string(label) + "[" + std::to_string(i) + "] is " +
                         std::to_string(values[i]) + " (" + names[i] + ")");
      }
    }
  }
  std::string text;
  const auto line = [&text](std::string name, std::initializer_list<double> numbers) {
    flowmap::geo::sanitiseName(name);
    text += name;
    for (const double number : numbers) {
      text += ", ";
      flowmap::geo::appendNumber(text, number);
    }
    text += '\n';
  };
  line(sourceName, {sourceX, sourceY});
  for (std::size_t i = 0; i < count; ++i) {
    line(names[i], {x.data()[i], y.data()[i], flow.data()[i]});
  }
  return Map(std::move(text), "<arrays>");
}

// Tables read once; each map of them touches only its source's rows.
struct Tables {
  std::shared_ptr<const flowmap::geo::FlowTables> tables;
};

// One of the two tables: a file's path, or CSV text standing for a table (a DataFrame).
struct TableInput {
  std::string path;  // names it in messages when text is given
  std::optional<std::string> text;
};

flowmap::geo::Table readInput(const TableInput& input) {
  LoadError error;
  auto table = input.text ? flowmap::geo::parseTextTable(*input.text, input.path, error)
                          : flowmap::geo::readTable(input.path, error);
  if (!table) raise(error);
  return std::move(*table);
}

Tables readTables(const TableInput& locations, const TableInput& flows,
                  const std::vector<std::pair<std::string, std::string>>& columnNames) {
  flowmap::geo::RoleNames names;
  for (const auto& [role, column] : columnNames) {
    const auto known = flowmap::geo::roleNamed(role);
    if (!known) {
      throw InputError("unknown column role '" + role +
                       "' (expected id, name, lat, lon, origin, dest or count)");
    }
    names[static_cast<std::size_t>(*known)] = column;
  }
  py::gil_scoped_release release;
  const flowmap::geo::Table locationTable = readInput(locations);
  const flowmap::geo::Table flowTable = readInput(flows);
  flowmap::geo::RoleColumns columns;
  if (auto problem = flowmap::geo::findColumns(locationTable, flowTable, names, columns)) {
    raise(*problem);
  }
  LoadError error;
  auto tables = flowmap::geo::makeFlowTables(locationTable, flowTable, columns, error);
  if (!tables) raise(error);
  return Tables{std::make_shared<const flowmap::geo::FlowTables>(std::move(*tables))};
}

// The column of the count called name.
std::size_t countColumn(const flowmap::geo::FlowTables& tables, const std::string& name) {
  for (std::size_t i = 0; i < tables.countColumns.size(); ++i) {
    if (tables.countColumns[i] == name) return i;
  }
  std::string known;
  for (const std::string& column : tables.countColumns) {
    known += (known.empty() ? "" : ", ") + column;
  }
  throw InputError(tables.flowsPath + ": no count column '" + name +
                   "' (the columns of numbers: " + known + ")");
}

// The map of origin in the count column, as flowmap-import makes it: its text, the flow drawn
// at the maximum width when every count column shares one scale (or None), and the notes on
// what was left out.
py::tuple makeMap(const Tables& tables, const std::string& origin, const std::string& direction,
                  const std::optional<std::string>& count, double minFlow, bool sameWidths) {
  const flowmap::geo::FlowTables& flowTables = *tables.tables;
  flowmap::geo::TableChoice choice;
  if (direction == "in") {
    choice.map.direction = flowmap::geo::FlowDirection::In;
  } else if (direction != "out") {
    throw InputError("unknown direction '" + direction + "' (expected out or in)");
  }
  if (!(minFlow >= 0.0) || std::isinf(minFlow)) {
    throw InputError("min_flow takes a number of 0 or more (got " + std::to_string(minFlow) + ")");
  }
  choice.map.countColumn = count ? countColumn(flowTables, *count) : flowTables.countColumn;
  choice.map.minFlow = minFlow;
  choice.sameWidths = sameWidths;
  LoadError error;
  const auto source = flowmap::geo::findOrigin(flowTables, origin, error);
  if (!source) raise(error);
  choice.source = *source;
  const auto chosen = flowmap::geo::makeChosenMap(flowTables, choice, error);
  if (!chosen) raise(error);
  Map map(chosen->map.text, flowTables.places[*source].id + ".flm");
  py::object reference = py::none();
  if (chosen->widthReference) reference = py::float_(*chosen->widthReference);
  return py::make_tuple(std::move(map), reference,
                        flowmap::geo::importNotes(flowTables, chosen->map));
}

}  // namespace

PYBIND11_MODULE(_flowmap, m) {
  m.doc() = "The compiled part of flowmap; use the flowmap package.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const FileError& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    } catch (const InputError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    }
  });

  m.def(
      "write_columns",
      [](const std::vector<std::pair<std::string, const Map*>>& columns,
         std::vector<std::string> arguments, const std::string& basemapDir, bool text) {
        // The stream flowmap-import writes for a range of count columns, each column's map
        // after its line, so the page is the one the pipe makes.
        std::string stream;
        for (const auto& [column, map] : columns) {
          flowmap::appendColumnLine(stream, column);
          stream += map->text();
        }
        return writeExport(stream, columns.front().second->name(), std::move(arguments), basemapDir,
                           text);
      },
      py::arg("columns"), py::arg("arguments"), py::arg("basemap_dir"), py::arg("text"),
      "The export of several count columns' maps as one stream: a page with every column.");

  m.def(
      "export_options",
      [] {
        std::vector<py::tuple> rows;
        for (const flowmap::ExportOptionName& option : flowmap::exportOptionNames()) {
          rows.push_back(py::make_tuple(std::string(option.name), std::string(option.shortName),
                                        option.takesValue, std::string(option.valueName)));
        }
        return rows;
      },
      "The exporter's options: (name, short name, takes a value, how its value is written).");

  py::class_<Map>(m, "Map")
      .def(py::init<std::string, std::string>(), py::arg("text"), py::arg("name"))
      .def_property_readonly("text", &Map::text)
      .def_property_readonly("name", &Map::name)
      .def_property_readonly("source", &Map::source)
      .def_property_readonly("total_flow", &Map::totalFlow)
      .def("destinations", &Map::destinations)
      .def("write", &Map::write, py::arg("arguments"), py::arg("basemap_dir"), py::arg("text"));

  m.def("from_arrays", &mapFromArrays, py::arg("source_name"), py::arg("source_x"),
        py::arg("source_y"), py::arg("names"), py::arg("x"), py::arg("y"), py::arg("flow"));

  py::class_<Tables>(m, "Tables")
      .def_property_readonly("count_columns",
                             [](const Tables& t) { return t.tables->countColumns; })
      .def_property_readonly(
          "count_column",
          [](const Tables& t) { return t.tables->countColumns[t.tables->countColumn]; })
      .def("make_map", &makeMap, py::arg("origin"), py::arg("direction"), py::arg("count"),
           py::arg("min_flow"), py::arg("same_widths"));

  m.def(
      "read_tables",
      [](const std::string& locationsPath, std::optional<std::string> locationsText,
         const std::string& flowsPath, std::optional<std::string> flowsText,
         const std::vector<std::pair<std::string, std::string>>& columns) {
        return readTables({locationsPath, std::move(locationsText)},
                          {flowsPath, std::move(flowsText)}, columns);
      },
      py::arg("locations_path"), py::arg("locations_text"), py::arg("flows_path"),
      py::arg("flows_text"), py::arg("columns"));
}
