#pragma once

#include <cstdint>

#include "tree/vec2.h"

namespace flowmap {

class FlowNode;

// Side of a box, as the edge router codes it.
enum class BoxSide : std::int32_t { MaxY = 0, MinY = 1, MinX = 2, MaxX = 3 };

// An axis-aligned rectangle, fixed once made. Containment and crossing tests are strict:
// a point on an edge is outside.
class BoundingBox {
 public:
  constexpr BoundingBox() = default;
  constexpr BoundingBox(Vec2 center, float halfWidth, float halfHeight)
      : centerX_(center.x), centerY_(center.y), halfWidth_(halfWidth), halfHeight_(halfHeight) {}

  // The box that covers the boxes of both nodes; the order of the nodes does not matter.
  static BoundingBox unionOf(const FlowNode& first, const FlowNode& second);

  float centerX() const { return centerX_; }
  float centerY() const { return centerY_; }
  float halfWidth() const { return halfWidth_; }
  float halfHeight() const { return halfHeight_; }
  float lowX() const { return centerX_ - halfWidth_; }
  float highX() const { return centerX_ + halfWidth_; }
  float lowY() const { return centerY_ - halfHeight_; }
  float highY() const { return centerY_ + halfHeight_; }
  Vec2 center() const { return {centerX_, centerY_}; }

  bool containsNode(const FlowNode& node) const;
  bool containsPoint(Vec2 p) const;

  // Where the segment from start to end meets the box: the start itself when it lies
  // inside, otherwise the first proper edge crossing in the order low x, low y, high x,
  // high y. When the result is false, point holds the last plane crossing computed, or
  // is left untouched when there was none.
  bool intersectSegment(Vec2 start, Vec2 end, Vec2& point) const;

  // The side first met by the line from a towards b (side extents closed).
  BoxSide firstSideHit(Vec2 a, Vec2 b, Vec2& point) const;

  // The corner an edge from s to e is bent around when it crosses this box.
  Vec2 detourCorner(Vec2 s, Vec2 e) const;

 private:
  float centerX_ = 0.0f;
  float centerY_ = 0.0f;
  float halfWidth_ = 0.0f;
  float halfHeight_ = 0.0f;
};

// Parameter along p0 -> p1 where that line meets the line through q with normal n.
float lineParameter(Vec2 p0, Vec2 p1, Vec2 n, Vec2 q);

// Segment against an axis-aligned box in three dimensions; faces tried in a fixed order.
bool intersectSegmentBox3(Vec3 low, Vec3 high, Vec3 start, Vec3 end, Vec3& point);

// Crossing of a segment with a plane, from the signed distances of its two ends.
// point is written only when the result is true.
bool crossPlane(float d0, float d1, Vec3 start, Vec3 end, Vec3& point);

// The point lies strictly inside the face rectangle of axis 1 (x), 2 (y) or 3 (z).
bool insideFace(Vec3 point, Vec3 low, Vec3 high, int axis);

}  // namespace flowmap
