#pragma once

#include "tree/vec2.h"

namespace flowmap {

// What the view looks at: zoom, separate horizontal and vertical scale, centre (data units)
// and the widget size in pixels.
struct ViewState {
  float zoom = 1.0f, scaleX = 1.0f, scaleY = 1.45f, centerX = 0.0f, centerY = 0.0f;
  int viewWidth = 640, viewHeight = 480;
};

// The orthographic box in data coordinates, y up.
struct ViewBox {
  float left = -0.5f, right = 0.5f, top = 0.5f, bottom = -0.5f;
};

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
