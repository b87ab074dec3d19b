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
  } else {
    // Drawing aids that data formats do not carry.
    options.scene.showBoundingBoxes = false;
    options.scene.colourByFlow = false;
    options.scene.labelHalos = false;
  }
  // JSON gives where the labels stand in the view's picture.
  options.placeLabels = shown.placeLabels && (picture || format == "json");
  if (picture || options.placeLabels) {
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

std::optional<std::string> writeExportFile(const flowmap::ExportOptions& options,
                                           const flowmap::LaidOutMap& map,
                                           const flowmap::BasemapLayer* basemap) {
  const flowmap::Scene scene =
      flowmap::buildScene(map.root, flowmap::exportSceneOptions(options), map.layout.kind);
  // The view's widths are checked as the exporter checks a map's: no back end draws these.
  if (const auto bad = flowmap::findNonFinite(scene)) {
    return "the layout has a non-finite " + *bad + " value; nothing written";
  }
  flowmap::ExportRun run(options, map, scene, basemap);
  // A PNG is drawn in an OpenGL context of its own, made current on a thread of its own, so
  // the view's context on this thread is left alone.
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
