#pragma once

#include <array>
#include <vector>

#include "scene/scene.h"
#include "scene/stroke_geometry.h"

namespace flowmap {

// How many pixels one data unit spans on screen, across and up.
struct PixelScale {
  float x = 0.0f;
  float y = 0.0f;
};

// The pixel scale of a view box shown in a viewport of width x height pixels; zero when the
// box has no usable extent.
PixelScale pixelScale(float left, float right, float bottom, float top, int width, int height);

// How much of a stroke a picture at some pixel scale needs. The scene keeps the full curve;
// only how it is drawn on screen follows its size there.
struct StrokeDetail {
  // Every step-th of the full cross-sections is drawn, the first and the last always; step
  // divides strokeSegments.
  int step = 1;
  // The whole stroke fits inside one pixel.
  bool belowPixel = false;
  // The stroke is thinner than a pixel at every cross-section: its ribbon covers no more than
  // a one-pixel line along its centre does.
  bool thin = false;
};

// The coarsest step at which no vertex of the full strip lies farther than tolerance pixels
// from the straight edge that replaces it, so the picture differs from the full one by less
// than that; and whether the stroke is under a pixel, in extent or in width.
StrokeDetail chooseStrokeDetail(const std::array<StrokePair, strokeSections>& pairs,
                                PixelScale scale, float tolerance);

// Level of detail, for a view whose pixel scale is at most some scale: each stroke keeps only
// the cross-sections chooseStrokeDetail finds within kDetailTolerance pixels of the full
// strip, and a stroke thinner than a pixel, or inside one, is drawn by its hairline alone.
inline constexpr float kDetailTolerance = 0.5f;
// Each stroke's detail at that pixel scale, in the order of scene.strokes; nothing for a zero
// scale, which stands for full detail.
std::vector<StrokeDetail> strokeDetails(const Scene& scene, PixelScale detail);

}  // namespace flowmap
