/*
 * Converts layout kinds to and from option names and checks spiral angles.
 */
#include "layout/layout_choice.h"

namespace flowmap {

const char* layoutName(LayoutKind kind) {
  return kind == LayoutKind::Spiral ? "spiral" : "clustered";
}

std::optional<LayoutKind> parseLayoutName(std::string_view name) {
  if (name == "clustered") return LayoutKind::Clustered;
  if (name == "spiral") return LayoutKind::Spiral;
  return std::nullopt;
}

// Both ends are included, so 10 and 40 pass, and NaN fails.
bool isSpiralAngle(float degrees) {
  return degrees >= kMinSpiralAngle && degrees <= kMaxSpiralAngle;
}

}  // namespace flowmap
