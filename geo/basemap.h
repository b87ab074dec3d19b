#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scene/basemap_layer.h"
#include "scene/plane_projection.h"

namespace flowmap::geo {

// Where a basemap comes from: a vector file OGR can read and, for the bundled ones, the layer
// to take (empty: every layer of the file).
struct BasemapSource {
  std::string path;
  std::string layer;
  // Bundled files are known to be in longitude/latitude although they do not say so.
  bool lonLat = false;

  friend bool operator==(const BasemapSource&, const BasemapSource&) = default;
};

// The folder of the bundled basemaps: found from the running program's folder (bin/, or
// libexec/flowmap/), in the installed tree or in the build tree; empty when it is not there.
std::string bundledBasemapDirectory();

// "world" (countries, 1:50m), "world-110m" (countries, 1:110m), "us-states" (US states), from
// directory; anything else is taken as the path of a file. Nothing, with a message in error,
// when a bundled basemap is not there.
std::optional<BasemapSource> resolveBasemap(
    std::string_view nameOrPath, std::string& error,
    const std::string& directory = bundledBasemapDirectory());

// Reads every polygon and line of the source into a layer in the map's plane: land from the
// polygons, borders from their rings and from the lines. Geometry with a coordinate system is
// first taken to longitude/latitude; geometry without one is in the map file's own units,
// longitude/latitude as far as it lies within -180 to 180 and -90 to 90. With a projection
// (made by makeProjection), everything in longitude/latitude is cut where the projection's
// map ends and projected; without one, it is cut at the ±180 meridian. Nothing, with a message
// naming the file in error, when the file cannot be read or holds nothing to draw.
std::optional<BasemapLayer> readBasemap(const BasemapSource& source,
                                        const PlaneProjection* projection, std::string& error);

}  // namespace flowmap::geo
