/*
 * Compares two points by a tolerance relative to the shorter position vector, so a point at the
 * origin matches only an identical point.
 */
#include "tree/vec2.h"

namespace flowmap {

bool Vec2::nearlyEqual(Vec2 other, float tolerance) const {
  const float nu = x * x + y * y;
  const float nv = other.x * other.x + other.y * other.y;
  const float dx = x - other.x;
  const float dy = y - other.y;
  const float dd = dx * dx + dy * dy;
  const float m = nu > nv ? nv : nu;
  return dd <= tolerance * tolerance * m;
}

}  // namespace flowmap
