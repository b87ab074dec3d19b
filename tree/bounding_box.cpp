/*
 * Provides geometry for the axis-aligned boxes that flow-tree nodes carry: merging two nodes'
 * boxes, testing whether a point lies strictly inside, clipping a segment to a box, and choosing a
 * corner on which to route a segment around a box. Boxes are rebuilt from a centre and
 * half-widths. Segment clipping lifts the 2-D case into a 3-D slab test with a thin z range, so
 * one routine serves both. detourCorner runs firstSideHit from each end of a segment to learn its
 * entry and exit sides before picking a corner.
 */
#include "tree/bounding_box.h"

#include "tree/flow_node.h"

namespace flowmap {

// Both nodes must have a box. For example, a box from 0,0 to 4,2 merged with one from 2,1 to 6,3
// spans 0,0 to 6,3, with centre 3,1.5 and half-widths 3 and 1.5.
BoundingBox BoundingBox::unionOf(const FlowNode& first, const FlowNode& second) {
  const BoundingBox& a = *first.box;
  const BoundingBox& b = *second.box;
  const float aHighX = a.highX();
  const float bHighX = b.highX();
  const float aHighY = a.highY();
  const float bHighY = b.highY();
  const float aLowX = a.lowX();
  const float bLowX = b.lowX();
  const float aLowY = a.lowY();
  const float bLowY = b.lowY();
  const float highX = aHighX > bHighX ? aHighX : bHighX;
  const float highY = aHighY > bHighY ? aHighY : bHighY;
  const float lowX = aLowX < bLowX ? aLowX : bLowX;
  const float lowY = aLowY < bLowY ? aLowY : bLowY;
  const float cx = (lowX + highX) * 0.5f;
  const float cy = (lowY + highY) * 0.5f;
  return BoundingBox({cx, cy}, highX - cx, highY - cy);
}

bool BoundingBox::containsPoint(Vec2 p) const {
  // The test is strict on every side, so a point lying on an edge is outside.
  return lowX() < p.x && p.x < highX() && lowY() < p.y && p.y < highY();
}

bool BoundingBox::containsNode(const FlowNode& node) const { return containsPoint(node.position); }

bool BoundingBox::intersectSegment(Vec2 start, Vec2 end, Vec2& point) const {
  const Vec3 low{lowX(), lowY(), -0.5f};
  const Vec3 high{highX(), highY(), 0.5f};
  Vec3 out{point.x, point.y, 0.0f};
  // The segment is placed at z 0, inside the -0.5 to 0.5 slab, so only x and y decide. point holds
  // the crossing only when hit is true.
  const bool hit = intersectSegmentBox3(low, high, {start.x, start.y, 0.0f}, {end.x, end.y, 0.0f}, out);
  point = {out.x, out.y};
  return hit;
}

namespace {

// Axis 1 is x, axis 2 is y, and any other number is z.
float coord(const Vec3& v, int axis) { return axis == 1 ? v.x : axis == 2 ? v.y : v.z; }

}  // namespace

bool intersectSegmentBox3(Vec3 low, Vec3 high, Vec3 start, Vec3 end, Vec3& point) {
  for (int axis = 1; axis <= 3; ++axis) {
    const float s = coord(start, axis);
    const float e = coord(end, axis);
    // Rejects at once when both ends lie beyond the same face.
    if (s < coord(low, axis) && e < coord(low, axis)) return false;
    if (s > coord(high, axis) && e > coord(high, axis)) return false;
  }
  // A start point strictly inside the box is itself the answer.
  if (low.x < start.x && start.x < high.x && low.y < start.y && start.y < high.y &&
      low.z < start.z && start.z < high.z) {
    point = start;
    return true;
  }
  // Low faces first, then high faces; the first crossing inside its face wins.
  const Vec3* corners[2] = {&low, &high};
  for (const Vec3* corner : corners) {
    for (int axis = 1; axis <= 3; ++axis) {
      const float v = coord(*corner, axis);
      const float d0 = coord(start, axis) - v;
      const float d1 = coord(end, axis) - v;
      // A crossing is computed only when the two ends lie on opposite sides of this face's plane.
      if (!crossPlane(d0, d1, start, end, point)) continue;
      if (insideFace(point, low, high, axis)) return true;
    }
  }
  return false;
}

bool crossPlane(float d0, float d1, Vec3 start, Vec3 end, Vec3& point) {
  // Ends with the same sign, or a zero at either end, count as no strict crossing. For example, d0
  // -1 and d1 3 give t 0.25, a quarter of the way from start.
  if (d0 * d1 >= 0.0f) return false;
  if (d0 == d1) return false;
  const float t = -d0 / (d1 - d0);
  point.x = start.x + t * (end.x - start.x);
  point.y = start.y + t * (end.y - start.y);
  point.z = start.z + t * (end.z - start.z);
  return true;
}

// Checks the two coordinates other than axis, both strictly inside the box.
bool insideFace(Vec3 point, Vec3 low, Vec3 high, int axis) {
  switch (axis) {
    case 1:
      return low.z < point.z && point.z < high.z && low.y < point.y && point.y < high.y;
    case 2:
      return low.z < point.z && point.z < high.z && low.x < point.x && point.x < high.x;
    case 3:
      return low.x < point.x && point.x < high.x && low.y < point.y && point.y < high.y;
    default:
      return false;
  }
}

// Returns t along p0→p1 where the line meets the line through q with normal n. For example, p0
// 0,0, p1 0,4, n 0,1 and q 0,2 give 2/4, so t is 0.5.
float lineParameter(Vec2 p0, Vec2 p1, Vec2 n, Vec2 q) {
  const float num = (q.x - p0.x) * n.x + (q.y - p0.y) * n.y;
  const float den = (p1.x - p0.x) * n.x + (p1.y - p0.y) * n.y;
  return num / den;
}

BoxSide BoundingBox::firstSideHit(Vec2 a, Vec2 b, Vec2& point) const {
  const Vec2 high{highX(), highY()};
  const Vec2 low{lowX(), lowY()};
  const Vec2 dir = b - a;
  auto at = [&](float t) { return Vec2{dir.x * t + a.x, dir.y * t + a.y}; };

  // MaxY stays the answer when no other side qualifies; if max y also misses, point ends at t 1e8.
  BoxSide side = BoxSide::MaxY;
  float best = 1e8f;
  float t = lineParameter(a, b, {0.0f, 1.0f}, high);
  Vec2 p = at(t);
  // The max-y side is taken on its extent alone, without comparing t with 0.
  if (low.x <= p.x && p.x <= high.x) best = t;

  t = lineParameter(a, b, {0.0f, -1.0f}, low);
  p = at(t);
  // Each later side must have t at or after a, nearer than the best so far, and fall within that
  // side's extent.
  if (t < best && t >= 0.0f && low.x <= p.x && p.x <= high.x) {
    best = t;
    side = BoxSide::MinY;
  }
  t = lineParameter(a, b, {-1.0f, 0.0f}, low);
  p = at(t);
  if (t < best && t >= 0.0f && low.y <= p.y && p.y <= high.y) {
    best = t;
    side = BoxSide::MinX;
  }
  t = lineParameter(a, b, {1.0f, 0.0f}, high);
  p = at(t);
  if (t < best && t >= 0.0f && low.y <= p.y && p.y <= high.y) {
    best = t;
    side = BoxSide::MaxX;
  }
  point = at(best);
  return side;
}

// Picks a corner to pass on the way from s to e, using the side first hit from s (entry) and the
// side first hit from e going back (exit). Adjacent sides give their shared corner: entering on
// max y and leaving on max x gives hx,hy.
Vec2 BoundingBox::detourCorner(Vec2 s, Vec2 e) const {
  Vec2 entry;
  Vec2 exit;
  const BoxSide h = firstSideHit(s, e, entry);
  const BoxSide l = firstSideHit(e, s, exit);
  const float lx = lowX();
  const float hx = highX();
  const float ly = lowY();
  const float hy = highY();
  using enum BoxSide;
  auto is = [&](BoxSide a, BoxSide b) { return h == a && l == b; };

  if (is(MaxY, MaxX) || is(MaxX, MaxY)) return {hx, hy};
  if (is(MaxY, MinX) || is(MinX, MaxY)) return {lx, hy};
  if (is(MinY, MinX) || is(MinX, MinY)) return {lx, ly};
  if (is(MinY, MaxX) || is(MaxX, MinY)) return {hx, ly};

  if (is(MaxY, MinY) || is(MinY, MaxY)) {
    // Compares exit x with entry x mirrored across the box. With lx 0, hx 10 and entry x 3, an
    // exit x below 7 picks the low-x corners.
    const bool lowHalf = hx - (entry.x - lx) > exit.x;
    if (lowHalf) {
      if (h == MaxY) return exit.x < entry.x ? Vec2{lx, hy} : Vec2{lx, ly};
      return exit.x >= entry.x ? Vec2{lx, hy} : Vec2{lx, ly};
    }
    if (h == MaxY) return exit.x > entry.x ? Vec2{hx, hy} : Vec2{hx, ly};
    return exit.x <= entry.x ? Vec2{hx, hy} : Vec2{hx, ly};
  }
  if (is(MinX, MaxX) || is(MaxX, MinX)) {
    // This is the same mirror test along y: with ly 0, hy 10 and entry y 3, an exit y below 7
    // picks the low-y corners.
    const bool lowHalf = hy - (entry.y - ly) > exit.y;
    if (lowHalf) {
      if (h == MinX) return exit.y >= entry.y ? Vec2{hx, ly} : Vec2{lx, ly};
      return exit.y >= entry.y ? Vec2{lx, ly} : Vec2{hx, ly};
    }
    if (h == MinX) return exit.y >= entry.y ? Vec2{lx, hy} : Vec2{hx, hy};
    return exit.y >= entry.y ? Vec2{hx, hy} : Vec2{lx, hy};
  }
  return {0.0f, 0.0f};  // the same side twice: only in degenerate input
}

}  // namespace flowmap
