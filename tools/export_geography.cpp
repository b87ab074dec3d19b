// flowmap-export-geo: --projection and --basemap through GDAL/OGR and PROJ.
#include "tools/export_geography.h"

#include "geo/basemap.h"
#include "geo/projection.h"

// Parses the name only to learn whether it is accepted; the parsed choice is discarded, and only
// the parser's message comes back.
std::optional<std::string> checkProjection(const std::string& name) {
  std::string error;
  if (!flowmap::geo::parseProjection(name, error)) return error;
  return std::nullopt;
}

// A name that parseProjection rejects gives the same empty factory as no projection, and its error
// text is dropped here.
flowmap::ProjectionFactory projectionFactory(const ExportGeography& geography) {
  std::string error;
  const auto choice = flowmap::geo::parseProjection(geography.projection, error);
  return choice ? flowmap::geo::projectionFactory(*choice) : flowmap::ProjectionFactory{};
}

std::optional<flowmap::BasemapLayer> readBasemap(const ExportGeography& geography,
                                                 const flowmap::LaidOutMap& map,
                                                 std::string& error) {
  // If the basemap cannot be resolved, error already holds resolveBasemap's message.
  const auto source = flowmap::geo::resolveBasemap(geography.basemap, error);
  if (!source) return std::nullopt;
  // The map's projection is passed so the basemap is read into the laid-out map's plane.
  return flowmap::geo::readBasemap(*source, map.projection.get(), error);
}

// Always returns nothing, so the run goes on in this process with the functions above.
std::optional<int> handOverGeography(char** /*argv*/, const ExportGeography& /*geography*/) {
  return std::nullopt;
}
