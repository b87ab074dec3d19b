#pragma once

#include <optional>
#include <string_view>

namespace flowmap {

// Which layout a map is drawn with: the clustered tree (the default) or the spiral tree.
enum class LayoutKind { Clustered, Spiral };

// The spiral angles the layout accepts, in degrees, and its default.
inline constexpr float kMinSpiralAngle = 10.0f;
inline constexpr float kMaxSpiralAngle = 40.0f;
inline constexpr float kDefaultSpiralAngle = 25.0f;

// The layout a map is opened with, as the viewer shows it and the exporter's options name it.
struct LayoutChoice {
  LayoutKind kind = LayoutKind::Clustered;
  float spiralAngle = kDefaultSpiralAngle;  // degrees; used by the spiral layout only

  bool operator==(const LayoutChoice&) const = default;
};

// "clustered" or "spiral".
const char* layoutName(LayoutKind kind);
// The kind a name stands for; nothing for any other text.
std::optional<LayoutKind> parseLayoutName(std::string_view name);
// Whether an angle lies in the range the spiral layout accepts.
bool isSpiralAngle(float degrees);

}  // namespace flowmap
