/*
 * Chooses, for each stroke, how much of its tessellated strip a view at a given pixel scale needs.
 * strokeDetails tessellates every stroke with tessellateStroke and passes the cross-sections to
 * chooseStrokeDetail. That function maps them to pixels and flags strokes that are under a pixel
 * in extent or in width. It then tries the kSteps from coarsest to finest until every skipped
 * vertex lies within the tolerance of the chord that replaces it. pixelScale turns a view box and
 * viewport into the scale these calls take; a zero scale stands for full detail and yields no
 * details.
 */
#include "scene/stroke_detail.h"

#include <algorithm>
#include <cmath>

#include "layout/parallel.h"

namespace flowmap {

namespace {

// The divisors of strokeSegments, coarsest first.
constexpr std::array<int, 8> kSteps{40, 20, 10, 8, 5, 4, 2, 1};
static_assert(strokeSegments == 40, "the steps must divide the number of segments");

struct Pixel {
  float x;
  float y;
};

Pixel toPixels(Vec2 p, PixelScale scale) {
  return {p.x * scale.x, p.y * scale.y};
}

// Squared distance from p to the segment from a to b.
float squaredDistanceToSegment(Pixel p, Pixel a, Pixel b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float length2 = dx * dx + dy * dy;
  float t = 0.0f;
  // t is where p projects onto the line through a and b, clamped so the nearest point stays on the
  // segment; a zero-length segment leaves t at 0 and measures to a.
  if (length2 > 0.0f) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f);
  const float ex = a.x + t * dx - p.x;
  const float ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

}  // namespace

PixelScale pixelScale(float left, float right, float bottom, float top, int width, int height) {
  const float sx = static_cast<float>(width) / (right - left);
  const float sy = static_cast<float>(height) / (top - bottom);
  // A box with no width or height divides to infinity or NaN; returning the zero scale then makes
  // strokeDetails fall back to full detail. Example: a box from -1 to 1 in a 640-pixel viewport
  // gives sx = 320.
  if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0.0f || sy <= 0.0f) return {};
  return {sx, sy};
}

StrokeDetail chooseStrokeDetail(const std::array<StrokePair, strokeSections>& pairs,
                                PixelScale scale, float tolerance) {
  std::array<Pixel, strokeSections> left;
  std::array<Pixel, strokeSections> right;
  float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (std::size_t i = 0; i < strokeSections; ++i) {
    left[i] = toPixels(pairs[i].left, scale);
    right[i] = toPixels(pairs[i].right, scale);
    for (const Pixel p : {left[i], right[i]}) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  StrokeDetail detail;
  // Not finite (a scale of 0 times a huge coordinate, say): the full strip, to be safe.
  if (!(maxX - minX < INFINITY) || !(maxY - minY < INFINITY)) return detail;
  detail.belowPixel = maxX - minX < 1.0f && maxY - minY < 1.0f;
  float widest = 0.0f;
  for (std::size_t i = 0; i < strokeSections; ++i) {
    const float dx = left[i].x - right[i].x;
    const float dy = left[i].y - right[i].y;
    widest = std::max(widest, dx * dx + dy * dy);
  }
  // widest is a squared distance, so comparing it with 1 marks a stroke thin exactly when every
  // cross-section is under one pixel across.
  detail.thin = widest < 1.0f;

  // Squared like the distances it is compared with: a tolerance of 0.5 gives 0.25.
  const float limit = tolerance * tolerance;
  for (const int step : kSteps) {
    bool close = true;
    // Each run from start to start + step is replaced by one chord. With step 8 the runs are 0–8,
    // 8–16, … 32–40, and vertices 1–7 of the first run are measured against the chord from 0 to 8.
    // Step 1 has no inner vertices, so it always passes.
    for (std::size_t start = 0; close && start + 1 < strokeSections;
         start += static_cast<std::size_t>(step)) {
      const std::size_t end = start + static_cast<std::size_t>(step);
      for (std::size_t i = start + 1; close && i < end; ++i) {
        close = squaredDistanceToSegment(left[i], left[start], left[end]) <= limit &&
                squaredDistanceToSegment(right[i], right[start], right[end]) <= limit;
      }
    }
    if (close) {
      detail.step = step;
      return detail;
    }
  }
  return detail;
}

std::vector<StrokeDetail> strokeDetails(const Scene& scene, PixelScale detail) {
  std::vector<StrokeDetail> details;
  if (detail.x == 0.0f || detail.y == 0.0f) return details;
  details.resize(scene.strokes.size());
  // Each stroke on its own: a million of them took seconds of the compile on one thread.
  parallelFor(scene.strokes.size(), layoutThreads(0), [&](std::size_t begin, std::size_t end) {
    std::array<StrokePair, strokeSections> pairs;
    for (std::size_t i = begin; i < end; ++i) {
      // A stroke that tessellateStroke rejects keeps the default detail: step 1 with both flags
      // false.
      if (tessellateStroke(scene.strokes[i], pairs)) {
        details[i] = chooseStrokeDetail(pairs, detail, kDetailTolerance);
      }
    }
  });
  return details;
}

}  // namespace flowmap
