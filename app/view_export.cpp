#include "app/view_export.h"

#include <unistd.h>

#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "app/local_text.h"
#include "export/text_sink.h"
#include "output/export_run.h"

namespace {

int pictureSide(int given, int shown, int fallback) {
  const int side = given > 0 ? given : shown > 0 ? shown : fallback;
  return std::min(side, flowmap::maxPictureSide);
}

}  // namespace

flowmap::ExportOptions exportOptionsFor(const ShownView& shown, const std::string& format,
                                        const std::string& output, int width, int height) {
  flowmap::ExportOptions options;
  options.format = format;
  options.output = output;
  options.input = shown.mapFile.empty() ? "-" : shown.mapFile;
  options.scene = shown.scene;
  options.layout = shown.layout;
  options.geography.projection = shown.projection;
  const bool picture = options.isPicture();
  if (picture) {
    options.geography.basemap = shown.basemap;
    options.legend = shown.legend;
    options.symbols = shown.symbols;
  } else {
    // Drawing aids that data formats do not carry.
    options.scene.showBoundingBoxes = false;
    options.scene.colourByFlow = false;
    options.scene.labelHalos = false;
  }
  // JSON gives where the labels stand in the view's picture.
  options.placeLabels = shown.placeLabels && (picture || format == "json");
  // Which places merge follows the zoom, so a merged map of any format is made for the view.
  options.mergeRadius = shown.mergeRadius;
  if (picture || options.placeLabels || options.mergeRadius) {
    options.width = pictureSide(width, shown.pixelWidth, options.width);
    options.height = pictureSide(height, shown.pixelHeight, options.height);
    options.view = flowmap::ViewCentre{shown.view.centerX, shown.view.centerY, shown.view.zoom};
    const flowmap::ViewScale scale{shown.view.scaleX, shown.view.scaleY};
    if (!(scale == flowmap::defaultScale(shown.projection != "none"))) options.scale = scale;
  }
  return options;
}

std::string shownCommand(const ShownView& shown, const flowmap::ExportOptions& options) {
  const std::string exporter = flowmap::exportCommand(options);
  if (!shown.mapFile.empty() || shown.importArguments.empty()) return exporter;
  std::vector<std::string> importer = {"flowmap-import"};
  importer.insert(importer.end(), shown.importArguments.begin(), shown.importArguments.end());
  return flowmap::shellCommand(importer) + " | " + exporter;
}

namespace {

// Prepares the run on a thread of its own (a PNG is drawn in an OpenGL context of its own, made
// current there, so the view's context on this thread is left alone) and writes its file.
std::optional<std::string> writeRun(const flowmap::ExportOptions& options,
                                    flowmap::ExportRun& run) {
  std::optional<std::string> error;
  std::thread([&] { error = run.prepare(); }).join();
  if (error) return error;

  QSaveFile file(fromLocal(options.output));
  const auto cannotWrite = [&](const QString& why) {
    file.cancelWriting();
    return options.output + ": cannot write file: " + toLocal(why);
  };
  if (!file.open(QIODevice::WriteOnly)) return cannotWrite(file.errorString());
  // The writers stream through a C file; it writes into the save file's temporary file.
  const int descriptor = dup(file.handle());
  std::FILE* stream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
  if (stream == nullptr) {
    if (descriptor >= 0) close(descriptor);
    return cannotWrite(QStringLiteral("cannot open the temporary file"));
  }
  flowmap::TextSink sink(stream);
  const std::optional<std::string> layoutError = run.write(sink);
  bool written = sink.finish();
  if (std::fclose(stream) != 0) written = false;
  if (layoutError) {
    file.cancelWriting();
    return *layoutError + "; nothing written";
  }
  if (!written) return cannotWrite(QStringLiteral("the data could not be written"));
  if (!file.commit()) return cannotWrite(file.errorString());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> writeExportFile(const flowmap::ExportOptions& options,
                                           const flowmap::LaidOutMap& map,
                                           const flowmap::BasemapLayer* basemap) {
  // A picture of another size than the view's may cut the places into other groups, as the
  // shown command does.
  flowmap::OpenedMap remerged;
  if (map.merge && options.mergeRadius) {
    const flowmap::ViewState view = flowmap::exportViewState(options, map);
    if (flowmap::mergeChanges(*map.merge, view)) {
      remerged = flowmap::remergeMap(*map.merge, view, flowmap::exportOpenOptions(options, {}));
      if (!remerged.map) {
        return (remerged.error ? remerged.error->message : std::string("cannot merge")) +
               "; nothing written";
      }
    }
  }
  const flowmap::LaidOutMap& shown = remerged.map ? *remerged.map : map;
  const flowmap::Scene scene =
      flowmap::buildScene(shown.root, flowmap::exportSceneOptions(options), shown.layout.kind);
  // The view's widths are checked as the exporter checks a map's: no back end draws these.
  if (const auto bad = flowmap::findNonFinite(scene)) {
    return "the layout has a non-finite " + *bad + " value; nothing written";
  }
  flowmap::ExportRun run(options, shown, scene, basemap);
  return writeRun(options, run);
}

std::optional<std::string> writeColumnsPage(const flowmap::ExportOptions& options,
                                            const std::vector<flowmap::ColumnMap>& columns,
                                            flowmap::ProjectionFactory projection,
                                            const flowmap::BasemapLayer* basemap) {
  flowmap::OpenOptions open = flowmap::exportOpenOptions(options, std::move(projection));
  // As flowmap-export lays out a stream of columns: every column with the same widths.
  if (!open.scene.widthReference) {
    const double largest = flowmap::largestColumnTotal(columns);
    if (largest > 0.0) open.scene.widthReference = static_cast<float>(largest);
  }
  std::vector<flowmap::OpenedMap> maps;
  std::vector<flowmap::ExportColumn> shown;
  maps.reserve(columns.size());
  for (const flowmap::ColumnMap& column : columns) {
    maps.push_back(flowmap::openMapFromText(column.text, column.name, open));
    if (maps.back().error) {
      return "count column " + column.name + ": " + maps.back().error->toString() +
             "; nothing written";
    }
    shown.push_back({column.name, maps.back().map.get(), &maps.back().scene});
  }
  if (shown.empty()) return std::string("no count column to show; nothing written");
  flowmap::ExportRun run(options, std::move(shown), basemap);
  return writeRun(options, run);
}
