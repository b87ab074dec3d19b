#pragma once

#include <algorithm>
#include <cmath>

#include "layout/portable_math.h"

// Plane geometry in double precision shared by the passes of the spiral layout. Inline and
// built with flowmap_fp like its callers, so every pass gets the same bits.
namespace flowmap::spiral {

struct Point {
  double x, y;
};

inline double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the closed segments ab and cd have a point in common; at, when given, gets it (for
// collinear segments, an end point that lies on the other).
inline bool segmentsMeet(Point a, Point b, Point c, Point d, Point* at = nullptr) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b);
  const double d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    if (at != nullptr) {
      const double t = d1 / (d1 - d2);
      *at = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    return true;
  }
  const auto within = [](Point p, Point q, Point r) {  // r on the line pq: inside the box?
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  const Point* end = d1 == 0 && within(c, d, a)   ? &a
                     : d2 == 0 && within(c, d, b) ? &b
                     : d3 == 0 && within(a, b, c) ? &c
                     : d4 == 0 && within(a, b, d) ? &d
                                                  : nullptr;
  if (end == nullptr) return false;
  if (at != nullptr) *at = *end;
  return true;
}

// From p to the nearest point of segment ab, and that point's parameter t (0 at a).
inline Point nearestOffset(Point p, Point a, Point b, double& t) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return {a.x + t * dx - p.x, a.y + t * dy - p.y};
}

// The side of the line through o and e that p lies on, farther than lead from it by more than
// the rounding of the products here: 1 left of o to e, -1 right, 0 when not so far.
inline int sideBeyond(Point o, Point e, Point p, double lead) {
  const double ex = e.x - o.x, ey = e.y - o.y;
  const double p1 = ex * (p.y - o.y), p2 = ey * (p.x - o.x);
  const double cross = p1 - p2;
  const double least = std::fabs(cross) - 1e-15 * (std::fabs(p1) + std::fabs(p2));
  if (!(least > 0.0 && least * least > lead * lead * (ex * ex + ey * ey) * (1.0 + 1e-12))) return 0;
  return cross > 0.0 ? 1 : -1;
}

// Whether segments ab and cd lie farther apart than distance, told from the lines alone: both
// ends of one on the same side of the other's line and farther from it. A few products, where
// the exact distance takes four projections; side by side, as strokes crowd, most pairs are
// told apart so. False when this cannot tell, not only when they are nearer. Scale is at least
// every coordinate's magnitude (a bound for the whole map will do): with it, a yes is a yes
// for a distance computed from the same points too.
inline bool apartByLines(Point a, Point b, Point c, Point d, double distance, double scale) {
  // Over distance by more than the rounding of a distance computed from the same points.
  const double lead = distance * (1.0 + 1e-9) + 1e-12 * scale;
  const auto apart = [lead](Point o, Point e, Point p, Point q) {
    const int side = sideBeyond(o, e, p, lead);
    return side != 0 && sideBeyond(o, e, q, lead) == side;
  };
  return apart(a, b, c, d) || apart(c, d, a, b);
}

// The point at distance exp(rho) from the origin in direction phi.
inline Point polarPoint(double rho, double phi) {
  double sine = 0.0, cosine = 0.0;
  portableSinCos(phi, sine, cosine);
  const double r = portableExp(rho);
  return {r * cosine, r * sine};
}

}  // namespace flowmap::spiral
