#pragma once

#include "scene/basemap_layer.h"
#include "tree/vec2.h"

namespace flowmap {

// What the view looks at: zoom, separate horizontal and vertical scale, centre (data units)
// and the widget size in pixels.
struct ViewState {
  float zoom = 1.0f, scaleX = 1.0f, scaleY = 1.45f, centerX = 0.0f, centerY = 0.0f;
  int viewWidth = 640, viewHeight = 480;
  bool operator==(const ViewState&) const = default;
};

// The orthographic box in data coordinates, y up.
struct ViewBox {
  float left = -0.5f, right = 0.5f, top = 0.5f, bottom = -0.5f;
};

// The extents a view measures its zoom against.
struct Extents {
  Vec2 minCorner;
  Vec2 maxCorner;
};

// The span a map whose places are all one point (a source with no destinations) is shown
// at by a zoom of 1, when there is no basemap to take it from: a few map units.
inline constexpr float kLoneSpan = 10.0f;

// A map's extents as its view uses them: the map's own, unless they are a single point, at
// which no zoom would show anything; then a square of loneSpan around that point, so the map
// is drawn centred on its source.
Extents viewExtents(Vec2 minCorner, Vec2 maxCorner, float loneSpan = kLoneSpan);

// The span a lone map is shown at over basemap: the larger side of the basemap's bounds, or
// kLoneSpan without a basemap (null or empty).
float loneSpan(const BasemapLayer* basemap);

// How many map units one pixel spans in a picture of width x height pixels that shows view
// against extents: the geometric mean of the two axes' (so a stroke has its width in pixels
// to within the ratio of the scales, whichever way it runs), or the one axis that has a span,
// or 1 when neither has. It does not depend on the centre, so a pan keeps it.
double pixelSpan(const ViewState& view, const Extents& extents, int width, int height);

// GLWidget::updateViewBounds: m from the extents when loaded, else 1; aspect; zoom, scale,
// centre.
ViewBox computeViewBox(const ViewState& view, bool loaded, Vec2 minCorner, Vec2 maxCorner);

// What a load does to the view: centre it on the extents, then compute the box it shows.
// Zoom, scales and widget size stay as they are.
ViewBox centreOnExtents(ViewState& view, Vec2 minCorner, Vec2 maxCorner);

// The box handed to glOrtho: the same box, except that a width or height that is zero or not
// finite is replaced so the projection stays defined. Rule: a degenerate pair (left/right or
// bottom/top) keeps its midpoint when that is finite (else 0) and is given the extent of the
// other pair when that one is usable, else 1. So a map whose extents are one point shows a
// square of side 1 around it, and a zero scale on one axis shows that axis at the other's span.
ViewBox projectionBox(const ViewBox& box);

}  // namespace flowmap
