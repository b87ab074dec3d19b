#pragma once

#include <array>
#include <span>

#include "scene/scene.h"

namespace flowmap {

// Colour by flow: a perceptually uniform sequential ramp, light for small flows and dark for
// large ones, on a logarithmic scale over the flows of a map's strokes.

// The ramp at t from 0 (the lightest, smallest flows) to 1 (the darkest, largest), clamped;
// red, green and blue from 0 to 1 (sRGB).
std::array<float, 3> rampColour(double t);

// The ramp's stops, evenly spaced from t = 0 to t = 1; between them it is linear, so a
// gradient through them draws the ramp.
std::span<const std::array<float, 3>> rampStops();

// Where flows lie on the ramp: the logarithm of the flow between those of the smallest and the
// largest positive flow.
struct FlowScale {
  double low = 0.0;   // the smallest positive flow; 0 when there is none
  double high = 0.0;  // the largest
  // 0 for low and below (flows of 0 or less included), 1 for high and above; 1 for every
  // positive flow when low and high are equal.
  double position(double flow) const;
  bool empty() const { return !(high > 0.0); }
};

// The scale of the scene's strokes: their smallest and largest positive flows.
FlowScale flowScale(const Scene& scene);

// Gives every stroke of the scene its colour on the ramp by its flow (scene.strokeColors).
void colourStrokesByFlow(Scene& scene);

}  // namespace flowmap
