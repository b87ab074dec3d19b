/*
 * Works out which part of the map a view shows and how large a pixel is there. computeViewBox
 * builds a square from the larger side of the extents and stretches it to the widget's aspect. It
 * then applies zoom, per-axis scale and centre; centreOnExtents sets that centre first.
 * viewExtents and loneSpan give a one-point map a usable extent, and pixelSpan repeats the box
 * arithmetic to measure map units per pixel. projectionBox repairs a box with a zero or non-finite
 * side before it is projected.
 */
#include "scene/view_box.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flowmap {

ViewBox computeViewBox(const ViewState& view, bool loaded, Vec2 minCorner, Vec2 maxCorner) {
  float m = 1.0f;
  if (loaded) {
    const float w = maxCorner.x - minCorner.x;
    const float h = maxCorner.y - minCorner.y;
    m = std::max(w, h);
  }
  // top is +m/2 and bottom −m/2, so y runs up.
  ViewBox box{-m / 2.0f, m / 2.0f, m / 2.0f, -m / 2.0f};
  // Only the longer screen axis is stretched. Example: m = 10 in 640×480 gives left −6.67, right
  // 6.67, top 5 and bottom −5; the default scaleY of 1.45 then makes top 7.25.
  if (view.viewWidth > view.viewHeight) {
    const float aspect = static_cast<float>(view.viewWidth) / static_cast<float>(view.viewHeight);
    box.left *= aspect;
    box.right *= aspect;
  } else {
    const float aspect = static_cast<float>(view.viewHeight) / static_cast<float>(view.viewWidth);
    box.top *= aspect;
    box.bottom *= aspect;
  }
  box.left = box.left * view.zoom * view.scaleX + view.centerX;
  box.right = box.right * view.zoom * view.scaleX + view.centerX;
  box.top = box.top * view.zoom * view.scaleY + view.centerY;
  box.bottom = box.bottom * view.zoom * view.scaleY + view.centerY;
  return box;
}

ViewBox centreOnExtents(ViewState& view, Vec2 minCorner, Vec2 maxCorner) {
  view.centerX = (minCorner.x + maxCorner.x) / 2.0f;
  view.centerY = (minCorner.y + maxCorner.y) / 2.0f;
  return computeViewBox(view, true, minCorner, maxCorner);
}

Extents viewExtents(Vec2 minCorner, Vec2 maxCorner, float loneSpan) {
  // Extents with either side positive are kept as they are, even when the other side is zero.
  if (maxCorner.x - minCorner.x > 0.0f || maxCorner.y - minCorner.y > 0.0f) {
    return {minCorner, maxCorner};
  }
  const float half = loneSpan / 2.0f;
  return {{minCorner.x - half, minCorner.y - half}, {minCorner.x + half, minCorner.y + half}};
}

float loneSpan(const BasemapLayer* basemap) {
  if (basemap == nullptr) return kLoneSpan;
  float low[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  float high[2] = {-low[0], -low[1]};
  const auto take = [&](const std::vector<Vec2>& line) {
    for (const Vec2 p : line) {
      low[0] = std::min(low[0], p.x);
      low[1] = std::min(low[1], p.y);
      high[0] = std::max(high[0], p.x);
      high[1] = std::max(high[1], p.y);
    }
  };
  for (const BasemapLayer::Polygon& polygon : basemap->land) {
    for (const BasemapLayer::Ring& ring : polygon) take(ring);
  }
  for (const std::vector<Vec2>& border : basemap->borders) take(border);
  const float span = std::max(high[0] - low[0], high[1] - low[1]);
  // With no land or border points nothing is taken, low stays +∞ and high −∞, so the span is not
  // finite and kLoneSpan is used.
  return std::isfinite(span) && span > 0.0f ? span : kLoneSpan;
}

double pixelSpan(const ViewState& view, const Extents& extents, int width, int height) {
  // As computeViewBox makes the box, without the centre.
  const double m = static_cast<double>(std::max(extents.maxCorner.x - extents.minCorner.x,
                                                extents.maxCorner.y - extents.minCorner.y));
  const double w = width, h = height;
  // Example for m = 10 at 640×480 with zoom 1 and default scales: across = 10·(4/3)/640 ≈ 0.0208,
  // down = 10·1.45/480 ≈ 0.0302, and their geometric mean is ≈ 0.0251.
  const double across = m * (w > h ? w / h : 1.0) * static_cast<double>(view.zoom) *
                        static_cast<double>(view.scaleX) / w;
  const double down = m * (w > h ? 1.0 : h / w) * static_cast<double>(view.zoom) *
                      static_cast<double>(view.scaleY) / h;
  const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
  // Taking the two roots separately keeps the product of two very small or very large spans from
  // leaving the double range.
  if (usable(across) && usable(down)) return std::sqrt(across) * std::sqrt(down);
  if (usable(across)) return across;
  if (usable(down)) return down;
  return 1.0;
}

namespace {

bool usableSpan(float low, float high) {
  const float span = high - low;
  return std::isfinite(low) && std::isfinite(high) && std::isfinite(span) && span != 0.0f;
}

// Keeps the midpoint (0 when it is not finite) and gives the pair the span.
void widen(float& low, float& high, float span) {
  // Halving each end before adding keeps two large finite ends from overflowing.
  float mid = low / 2.0f + high / 2.0f;
  if (!std::isfinite(mid)) mid = 0.0f;
  low = mid - span / 2.0f;
  high = mid + span / 2.0f;
  // Far from the origin half a span can vanish in rounding; one step each way still works.
  if (!(high - low > 0.0f)) {
    low = std::nextafter(mid, -std::numeric_limits<float>::infinity());
    high = std::nextafter(mid, std::numeric_limits<float>::infinity());
  }
}

}  // namespace

ViewBox projectionBox(const ViewBox& box) {
  ViewBox result = box;
  const bool horizontal = usableSpan(box.left, box.right);
  const bool vertical = usableSpan(box.bottom, box.top);
  if (!horizontal) {
    // fabs gives a positive span even when the other pair runs backwards.
    widen(result.left, result.right, vertical ? std::fabs(box.top - box.bottom) : 1.0f);
  }
  if (!vertical) {
    widen(result.bottom, result.top, horizontal ? std::fabs(box.right - box.left) : 1.0f);
  }
  return result;
}

}  // namespace flowmap
