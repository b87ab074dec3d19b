#include "scene/flow_colour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace flowmap {

namespace {

// Magma, the perceptually uniform colour map by Nathaniel J. Smith and Stefan van der Walt
// (matplotlib; github.com/BIDS/colormap, colormaps.py), released under CC0 (public domain
// dedication). Every 16th of its 256 entries from 208 (a light orange) down to 32 (a dark
// violet): its darkest eighth would not tell strokes from text, its lightest would vanish on
// white paper. Between stops the ramp is interpolated linearly; it stays within 0.01 (2.5 of
// 255) of the full table.
constexpr std::array<float, 3> kStops[] = {
    {0.996096f, 0.653659f, 0.446213f},  // 208: small flows
    {0.986700f, 0.535582f, 0.382210f},  // 192
    {0.960949f, 0.418323f, 0.359630f},  // 176
    {0.904281f, 0.319610f, 0.388137f},  // 160
    {0.816914f, 0.255895f, 0.436461f},  // 144
    {0.716387f, 0.214982f, 0.475290f},  // 128
    {0.613617f, 0.181811f, 0.498536f},  // 112
    {0.512831f, 0.148179f, 0.507648f},  // 96
    {0.414709f, 0.110431f, 0.504662f},  // 80
    {0.316654f, 0.071690f, 0.485380f},  // 64
    {0.211718f, 0.061992f, 0.418647f},  // 48
    {0.113094f, 0.065492f, 0.276784f},  // 32: large flows
};

}  // namespace

std::span<const std::array<float, 3>> rampStops() {
  return kStops;
}

std::array<float, 3> rampColour(double t) {
  if (!(t > 0.0)) return kStops[0];  // NaN included
  constexpr std::size_t kLast = std::size(kStops) - 1;
  if (t >= 1.0) return kStops[kLast];
  const double at = t * static_cast<double>(kLast);
  const auto below = static_cast<std::size_t>(at);
  const double f = at - static_cast<double>(below);
  std::array<float, 3> colour{};
  for (std::size_t c = 0; c < 3; ++c) {
    const double a = static_cast<double>(kStops[below][c]);
    const double b = static_cast<double>(kStops[below + 1][c]);
    colour[c] = static_cast<float>(a + f * (b - a));
  }
  return colour;
}

double FlowScale::position(double flow) const {
  if (empty() || !(flow > 0.0)) return 0.0;
  if (!(high > low)) return 1.0;
  if (flow <= low) return 0.0;
  if (flow >= high) return 1.0;
  return std::log(flow / low) / std::log(high / low);
}

FlowScale flowScale(const Scene& scene) {
  FlowScale scale;
  for (const Stroke& stroke : scene.strokes) {
    const auto flow = static_cast<double>(stroke.flow);
    if (!(flow > 0.0) || !std::isfinite(flow)) continue;
    scale.low = scale.low == 0.0 ? flow : std::min(scale.low, flow);
    scale.high = std::max(scale.high, flow);
  }
  return scale;
}

void colourStrokesByFlow(Scene& scene) {
  const FlowScale scale = flowScale(scene);
  scene.strokeColors.resize(scene.strokes.size());
  for (std::size_t i = 0; i < scene.strokes.size(); ++i) {
    scene.strokeColors[i] = rampColour(scale.position(static_cast<double>(scene.strokes[i].flow)));
  }
}

}  // namespace flowmap
