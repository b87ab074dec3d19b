#pragma once

#include <optional>
#include <span>
#include <string>

#include "data/data_set.h"
#include "export/text_sink.h"
#include "scene/place_merge.h"
#include "scene/plane_projection.h"
#include "scene/scene.h"

namespace flowmap {

// Writes the laid-out map as a GeoJSON FeatureCollection in the file's own coordinates, so a
// GIS can open it next to other layers: every drawn stroke as a Polygon whose ring runs along
// the left side of the stroke's cross-sections and back along the right side, closed, with
// the properties kind "stroke", flow and width; then the source and the destinations, in file
// order, as Points with kind, name and flow. Strokes that cannot be drawn (no direction at any
// cross-section) are left out, as in every other backend. Returns an error message, and
// writes nothing at all, when a value is not finite (JSON has no such numbers) or a point has
// no longitude and latitude.
//
// A map laid out in a projection's plane is taken back to longitude and latitude (RFC 7946),
// to 1e-7 degrees. The places are written where the file put them (placePositions, source
// first, as the reader holds them; with none given they too are taken back through the
// projection). Stroke outlines are computed in single precision in the plane, so they are
// within a float's step of the exact curve there (about 1e-5 units of the plane) before they
// are taken back.
//
// A group of nearby places (merge) adds to its point "memberCount" and "members", the places'
// names, the largest first.
//
// With decimals of 0 or more, a map of the file's own coordinates is written with that many
// decimals (trailing zeros dropped) in place of each float's shortest text: a web page writes
// it only as finely as it can show.
std::optional<std::string> writeGeoJson(std::string& out, const DataSet& dataSet,
                                        const Scene& scene,
                                        const PlaneProjection* projection = nullptr,
                                        std::span<const Vec2> placePositions = {},
                                        const PlaceMerge* merge = nullptr, int decimals = -1);

// The same written as it is made, through the sink's buffer. Everything that can fail is
// checked before the first byte goes out.
std::optional<std::string> writeGeoJson(TextSink& out, const DataSet& dataSet, const Scene& scene,
                                        const PlaneProjection* projection = nullptr,
                                        std::span<const Vec2> placePositions = {},
                                        const PlaceMerge* merge = nullptr, int decimals = -1);

}  // namespace flowmap
