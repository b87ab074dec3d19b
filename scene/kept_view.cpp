/*
 * Carries a view over from the shown laid-out map to the next one. keepView copies the view, then,
 * only when both maps have projections with differing definitions, passes the centre through the
 * shown projection's inverse and the next one's forward, keeping the old centre unless that
 * succeeds with finite values. The zoom is rescaled by the ratio of the two maps' spans from
 * extentSpan, and every other field is copied unchanged.
 */
#include "scene/kept_view.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace flowmap {

namespace {

// The larger side of a map's extents as its view uses them, which a zoom of 1 shows across the
// view's shorter side.
float extentSpan(const DataSet& data, float loneSpan) {
  const Extents extents = viewExtents(data.minCorner(), data.maxCorner(), loneSpan);
  return std::max(extents.maxCorner.x - extents.minCorner.x,
                  extents.maxCorner.y - extents.minCorner.y);
}

}  // namespace

ViewState keepView(const ViewState& view, const LaidOutMap& shown, const LaidOutMap& next,
                   float loneSpan) {
  ViewState kept = view;
  const PlaneProjection* from = shown.projection.get();
  const PlaneProjection* to = next.projection.get();
  if (from != nullptr && to != nullptr && from->definition() != to->definition()) {
    std::array<double, 1> x = {static_cast<double>(view.centerX)};
    std::array<double, 1> y = {static_cast<double>(view.centerY)};
    if (from->inverse(x, y) && !to->forward(x, y)) {
      const auto cx = static_cast<float>(x[0]);
      const auto cy = static_cast<float>(y[0]);
      if (std::isfinite(cx) && std::isfinite(cy)) {
        kept.centerX = cx;
        kept.centerY = cy;
      }
    }
  }
  const float before = extentSpan(shown.data, loneSpan);
  const float after = extentSpan(next.data, loneSpan);
  // For example, zoom 2 with a span of 100 before and 50 after gives 4; a zero span yields
  // infinity or NaN, which the next line rejects.
  const float zoom = view.zoom * (before / after);
  if (before > 0.0f && after > 0.0f && std::isfinite(zoom) && zoom > 0.0f) kept.zoom = zoom;
  return kept;
}

}  // namespace flowmap
