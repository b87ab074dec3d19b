#include "scene/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "scene/stroke_geometry.h"

namespace flowmap {

namespace {

// What must fit along one axis, in a coordinate u that grows with the picture's pixels (x, or
// -y): the strokes between lowest and highest, and each label's ink from u * s + lo to
// u * s + hi pixels, s being pixels per unit.
struct AxisContent {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  struct Ink {
    double u, lo, hi;
  };
  std::vector<Ink> labels;

  void point(double u) {
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }

  // The first and last pixel the content covers at scale s, up to a common shift.
  void span(double s, double& first, double& last) const {
    first = lowest * s;
    last = highest * s;
    for (const Ink& ink : labels) {
      first = std::min(first, ink.u * s + ink.lo);
      last = std::max(last, ink.u * s + ink.hi);
    }
  }

  // The largest scale at which the content spans at most room pixels, or infinity when any
  // scale will do; 0 when even the labels alone are too wide.
  double largestScale(double room) const {
    double first = 0.0, last = 0.0;
    span(0.0, first, last);
    if (last - first > room) return 0.0;
    if (!(highest > lowest)) {
      bool spread = false;
      for (const Ink& ink : labels) spread = spread || ink.u != labels.front().u;
      if (!spread) return std::numeric_limits<double>::infinity();
    }
    // The span grows without bound with s (it is convex and s = 0 fits): bisect its edge.
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 1000 && std::isfinite(high * 2.0); ++i) {
      span(high, first, last);
      if (last - first > room) break;
      low = high;
      high *= 2.0;
    }
    for (int i = 0; i < 60; ++i) {
      const double mid = low / 2.0 + high / 2.0;
      span(mid, first, last);
      (last - first > room ? high : low) = mid;
    }
    return low;
  }
};

}  // namespace

ViewState fitView(ViewState view, Vec2 minCorner, Vec2 maxCorner, const Scene& scene,
                  const std::vector<LabelExtents>& extents, int margin) {
  AxisContent across, down;  // u = x, and u = -y
  for (const Stroke& stroke : scene.strokes) {
    std::array<StrokePair, strokeSections> pairs;
    if (!tessellateStroke(stroke, pairs)) continue;
    for (const StrokePair& pair : pairs) {
      for (const Vec2 v : {pair.left, pair.right}) {
        across.point(static_cast<double>(v.x));
        down.point(-static_cast<double>(v.y));
      }
    }
  }
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    const Label& label = scene.labels[i];
    across.point(static_cast<double>(label.x));
    down.point(-static_cast<double>(label.y));
    if (i >= extents.size() || extents[i].empty()) continue;
    const LabelExtents& e = extents[i];
    across.labels.push_back(
        {static_cast<double>(label.x), static_cast<double>(e.left), static_cast<double>(e.right)});
    down.labels.push_back({-static_cast<double>(label.y), -static_cast<double>(e.top),
                           -static_cast<double>(e.bottom)});
  }
  if (!(across.highest >= across.lowest)) return view;  // nothing drawn

  const double width = view.viewWidth, height = view.viewHeight;
  // The view box's size before zoom and scales, in float as the view box computes it.
  const double m =
      static_cast<double>(std::max(maxCorner.x - minCorner.x, maxCorner.y - minCorner.y));
  // The view box's width and height per unit of zoom, as computeViewBox makes them.
  const double aspectX = width > height ? width / height : 1.0;
  const double aspectY = width > height ? 1.0 : height / width;
  const double perZoomX = m * aspectX * static_cast<double>(view.scaleX);
  const double perZoomY = m * aspectY * static_cast<double>(view.scaleY);

  // Labels wider (or taller) than the view cannot fit at any zoom: that axis fits the strokes.
  double scaleAcross = across.largestScale(width - 2.0 * margin);
  if (scaleAcross == 0.0) {
    across.labels.clear();
    scaleAcross = across.largestScale(width - 2.0 * margin);
  }
  double scaleDown = down.largestScale(height - 2.0 * margin);
  if (scaleDown == 0.0) {
    down.labels.clear();
    scaleDown = down.largestScale(height - 2.0 * margin);
  }
  // The zoom at which each axis just fits; the larger one fits both.
  double zoom = 0.0;
  if (std::isfinite(scaleAcross) && perZoomX > 0.0) zoom = width / scaleAcross / perZoomX;
  if (std::isfinite(scaleDown) && perZoomY > 0.0) {
    zoom = std::max(zoom, height / scaleDown / perZoomY);
  }
  if (std::isfinite(zoom) && zoom > 0.0 && perZoomX > 0.0 && perZoomY > 0.0) {
    view.zoom = static_cast<float>(zoom);
  }

  // Centre the content at the scales the view now has.
  const auto centre = [](const AxisContent& axis, double s) {
    double first = 0.0, last = 0.0;
    axis.span(s, first, last);
    return (first + last) / 2.0 / s;
  };
  const double pixelsPerUnitX = width / (perZoomX * static_cast<double>(view.zoom));
  const double pixelsPerUnitY = height / (perZoomY * static_cast<double>(view.zoom));
  if (std::isfinite(pixelsPerUnitX) && pixelsPerUnitX > 0.0) {
    view.centerX = static_cast<float>(centre(across, pixelsPerUnitX));
  } else {
    view.centerX = static_cast<float>(across.lowest / 2.0 + across.highest / 2.0);
  }
  if (std::isfinite(pixelsPerUnitY) && pixelsPerUnitY > 0.0) {
    view.centerY = static_cast<float>(-centre(down, pixelsPerUnitY));
  } else {
    view.centerY = static_cast<float>(-(down.lowest / 2.0 + down.highest / 2.0));
  }
  return view;
}

}  // namespace flowmap
