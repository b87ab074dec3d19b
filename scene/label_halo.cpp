#include "scene/label_halo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace flowmap {

LabelImage labelHalo(const LabelImage& text) {
  constexpr int kReach = labelHaloReach;
  LabelImage halo;
  halo.offsetX = text.offsetX - kReach;
  halo.offsetY = text.offsetY - kReach;
  halo.width = text.width + 2 * kReach;
  halo.height = text.height + 2 * kReach;
  halo.alpha.assign(static_cast<std::size_t>(halo.width) * static_cast<std::size_t>(halo.height),
                    0);
  // The weight of ink d pixels (centre to centre) away. The ink's edge lies half a pixel from
  // its centre and the halo reaches labelHaloRadius beyond it; a pixel whose centre lies on
  // the halo's edge is half covered.
  float weight[kReach + 1][kReach + 1];
  for (int dy = 0; dy <= kReach; ++dy) {
    for (int dx = 0; dx <= kReach; ++dx) {
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      weight[dy][dx] = std::clamp(labelHaloRadius + 1.0f - d, 0.0f, 1.0f);
    }
  }
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      const std::uint8_t ink = text.alpha[static_cast<std::size_t>(y) * text.width + x];
      if (ink == 0) continue;
      for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
          const float w = weight[std::abs(dy)][std::abs(dx)];
          if (w <= 0.0f) continue;
          const auto value = static_cast<std::uint8_t>(std::lround(w * ink));
          std::uint8_t& out = halo.alpha[static_cast<std::size_t>(y + kReach + dy) * halo.width +
                                         (x + kReach + dx)];
          out = std::max(out, value);
        }
      }
    }
  }
  return halo;
}

}  // namespace flowmap
