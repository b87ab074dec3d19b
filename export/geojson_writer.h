#pragma once

#include <optional>
#include <string>

#include "data/data_set.h"
#include "export/text_sink.h"
#include "scene/plane_projection.h"
#include "scene/scene.h"

namespace flowmap {

// Writes the laid-out map as a GeoJSON FeatureCollection in the file's own coordinates, so a
// GIS can open it next to other layers: every drawn stroke as a Polygon whose ring runs along
// the left side of the stroke's cross-sections and back along the right side, closed, with
// the properties kind "stroke", flow and width; then the source and the destinations, in file
// order, as Points with kind, name and flow. Strokes that cannot be drawn (no direction at any
// cross-section) are left out, as in every other backend. Returns an error message, and leaves
// out untouched, when a value is not finite (JSON has no such numbers). A map laid out in a
// projection's plane is taken back to longitude and latitude point by point (RFC 7946), to
// 1e-7 degrees; a point that has no longitude and latitude is an error.
std::optional<std::string> writeGeoJson(std::string& out, const DataSet& dataSet,
                                        const Scene& scene,
                                        const PlaneProjection* projection = nullptr);

// The same written as it is made: on an error, what was written before it is in out, and
// the caller throws it away.
std::optional<std::string> writeGeoJson(TextSink& out, const DataSet& dataSet, const Scene& scene,
                                        const PlaneProjection* projection = nullptr);

}  // namespace flowmap
