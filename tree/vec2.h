#pragma once

namespace flowmap {

// A point or vector in data units. Every operation is one single-precision step per
// coordinate, so callers control the order of operations by how they write expressions.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  // Relative closeness: the squared distance against tolerance^2 times the smaller
  // squared length of the two position vectors.
  bool nearlyEqual(Vec2 other, float tolerance) const;

  friend constexpr bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(float s, Vec2 v) { return {s * v.x, s * v.y}; }
constexpr Vec2 operator*(Vec2 v, float s) { return {v.x * s, v.y * s}; }

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

}  // namespace flowmap
