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
  ViewBox box{-m / 2.0f, m / 2.0f, m / 2.0f, -m / 2.0f};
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

namespace {

bool usableSpan(float low, float high) {
  const float span = high - low;
  return std::isfinite(low) && std::isfinite(high) && std::isfinite(span) && span != 0.0f;
}

// Keeps the midpoint (0 when it is not finite) and gives the pair the span.
void widen(float& low, float& high, float span) {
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
    widen(result.left, result.right, vertical ? std::fabs(box.top - box.bottom) : 1.0f);
  }
  if (!vertical) {
    widen(result.bottom, result.top, horizontal ? std::fabs(box.right - box.left) : 1.0f);
  }
  return result;
}

}  // namespace flowmap
