#include "geo/basemap_cut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace flowmap::geo {

namespace {

constexpr double kTurn = 360.0;
// Edges made or kept by cutting get a point every this many degrees, so that a projection
// bends them as it bends the meridian or parallel they run along.
constexpr double kStep = 1.0;

bool operator==(const GeoPoint& a, const GeoPoint& b) {
  return a.x == b.x && a.y == b.y;
}

// Twice the signed area, taken from the first point so that rings along one line give
// exactly 0.
double doubleArea(const GeoPath& ring) {
  if (ring.size() < 3) return 0.0;
  const GeoPoint o = ring.front();
  double sum = 0.0;
  for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
    sum += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
  }
  return sum;
}

// The rings of a piece, filled with the even-odd rule, with the largest first: it stands for the
// piece where only one ring is looked at (to skip what is out of view). Real data has polygons
// whose first ring is a sliver and whose land is a "hole" round the same pole.
GeoPolygon largestFirst(GeoPolygon polygon) {
  std::size_t largest = 0;
  double most = -1.0;
  for (std::size_t i = 0; i < polygon.rings.size(); ++i) {
    const double area = std::fabs(doubleArea(polygon.rings[i]));
    if (area > most) largest = i, most = area;
  }
  std::rotate(polygon.rings.begin(), polygon.rings.begin() + static_cast<std::ptrdiff_t>(largest),
              polygon.rings.begin() + static_cast<std::ptrdiff_t>(largest) + 1);
  return polygon;
}

double widthOf(const GeoPath& path) {
  const auto [low, high] = std::minmax_element(
      path.begin(), path.end(), [](const GeoPoint& a, const GeoPoint& b) { return a.x < b.x; });
  return path.empty() ? 0.0 : high->x - low->x;
}

// Appends the points strictly between a and b, every kStep degrees or less while budget (the
// points still allowed) lasts.
void appendBetween(GeoPath& out, GeoPoint a, GeoPoint b, std::size_t& budget) {
  const double length = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  if (!(length > kStep)) return;
  const auto wanted = static_cast<std::size_t>(std::ceil(length / kStep)) - 1;
  const std::size_t added = std::min(wanted, budget);
  budget -= added;
  const auto steps = static_cast<double>(added + 1);
  for (std::size_t s = 1; s <= added; ++s) {
    const double t = static_cast<double>(s) / steps;
    out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
  }
}

// A point every kStep degrees along each edge for which along(a, b) holds. Hostile paths
// (thousands of edges round the globe) get no more than about as many points again.
template <typename Along>
void densify(GeoPath& path, bool closed, Along along) {
  if (path.size() < 2) return;
  std::size_t budget = path.size() + 100'000;
  GeoPath out;
  out.reserve(path.size());
  const std::size_t edges = closed ? path.size() : path.size() - 1;
  for (std::size_t i = 0; i < path.size(); ++i) {
    out.push_back(path[i]);
    if (i < edges) {
      const GeoPoint& b = path[(i + 1) % path.size()];
      if (along(path[i], b)) appendBetween(out, path[i], b, budget);
    }
  }
  path = std::move(out);
}

void densifyAll(GeoPath& path, bool closed) {
  densify(path, closed, [](const GeoPoint&, const GeoPoint&) { return true; });
}

// Longitudes the short way round; returns the whole turns the path makes, counting the step
// from its last point back to its first.
long long unwrapSteps(GeoPath& path) {
  double previous = path.front().x;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const double raw = path[i].x;
    path[i].x = path[i - 1].x + std::remainder(raw - previous, kTurn);
    previous = raw;
  }
  // The first point is as it was; previous is the last raw longitude.
  const double back = std::remainder(path.front().x - previous, kTurn);
  const double total = path.back().x + back - path.front().x;
  return std::llround(total / kTurn);
}

}  // namespace

namespace {

// Whether some step goes more than half round the globe; without one, unwrapping changes
// nothing (and a ring cannot go round a pole).
bool hasLongStep(const GeoPath& path, bool closed) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (std::fabs(path[i].x - path[i - 1].x) > 180.0) return true;
  }
  return closed && std::fabs(path.front().x - path.back().x) > 180.0;
}

}  // namespace

void unwrapRing(GeoPath& ring) {
  if (ring.size() < 3 || !hasLongStep(ring, true)) return;
  const GeoPath raw = ring;
  const long long turns = unwrapSteps(ring);
  if (turns != 0) {
    // Round a pole: back to the start a whole number of turns on, then along the pole.
    double latitudes = 0.0;
    for (const GeoPoint& p : ring) latitudes += p.y;
    const double pole = latitudes >= 0.0 ? 90.0 : -90.0;
    const GeoPoint start = ring.front();
    const GeoPoint around{start.x + kTurn * static_cast<double>(turns), start.y};
    GeoPath closing{ring.back(), around, {around.x, pole}, {start.x, pole}, start};
    densifyAll(closing, false);
    ring.insert(ring.end(), closing.begin() + 1, closing.end() - 1);
  }
  if (doubleArea(ring) == 0.0 && doubleArea(raw) != 0.0) {
    ring = raw;
    densify(ring, true,
            [](const GeoPoint& a, const GeoPoint& b) { return std::fabs(b.x - a.x) > 180.0; });
  }
}

void unwrapLine(GeoPath& line) {
  if (line.size() < 2 || !hasLongStep(line, false)) return;
  const GeoPath raw = line;
  unwrapSteps(line);
  if (widthOf(line) == 0.0 && widthOf(raw) != 0.0) {
    line = raw;
    densify(line, false,
            [](const GeoPoint& a, const GeoPoint& b) { return std::fabs(b.x - a.x) > 180.0; });
  }
}

namespace {

// The strips are [west + 360 k, west + 360 (k + 1)); a point on an edge belongs to the strip
// on its east.
class Strips {
 public:
  explicit Strips(double west) : west_(west) {}

  std::int64_t of(double x) const {
    return static_cast<std::int64_t>(std::floor((x - west_) / kTurn));
  }

  // Calls f(p, q, k) for each piece of the edge a-b within one strip k, in order from a,
  // with p and q in the strip's own coordinates (shifted by whole turns into the middle
  // strip; points on its edges exactly on them).
  template <typename F>
  void split(GeoPoint a, GeoPoint b, F f) const {
    const double low = std::min(a.x, b.x), high = std::max(a.x, b.x);
    // Edges strictly inside (low, high), in the order the edge meets them.
    std::int64_t first = of(low) + 1, last = of(high);
    if (west_ + kTurn * static_cast<double>(last) >= high) --last;
    GeoPoint from = a;
    std::int64_t fromEdge = kNone;
    const bool east = b.x > a.x;
    for (std::int64_t i = 0; i <= last - first; ++i) {
      const std::int64_t j = east ? first + i : last - i;
      const double x = west_ + kTurn * static_cast<double>(j);
      const GeoPoint at{x, a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x)};
      emit(from, fromEdge, at, j, f);
      from = at;
      fromEdge = j;
    }
    emit(from, fromEdge, b, kNone, f);
  }

 private:
  static constexpr std::int64_t kNone = INT64_MIN;
  static constexpr double kSnap = 1e-9;

  template <typename F>
  void emit(GeoPoint p, std::int64_t pEdge, GeoPoint q, std::int64_t qEdge, F& f) const {
    const std::int64_t k = of((p.x + q.x) / 2.0);
    f(local(p, pEdge, k), local(q, qEdge, k), k);
  }

  GeoPoint local(GeoPoint p, std::int64_t edge, std::int64_t k) const {
    if (edge == k) return {west_, p.y};
    if (edge == k + 1) return {west_ + kTurn, p.y};
    // Within the strip, whatever the rounding of the shift; a point on an edge exactly on it.
    const double x = p.x - kTurn * static_cast<double>(k);
    if (x - west_ < kSnap) return {west_, p.y};
    if (west_ + kTurn - x < kSnap) return {west_ + kTurn, p.y};
    return {x, p.y};
  }

  double west_;
};

// The ring with every point's latitude within ±limit: where it leaves the band it runs along
// the band's edge instead. Filled, it is the ring's part within the band.
GeoPath clampToBand(const GeoPath& ring, double limit) {
  GeoPath out;
  out.reserve(ring.size());
  const auto clamp = [&](GeoPoint p) { return GeoPoint{p.x, std::clamp(p.y, -limit, limit)}; };
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const GeoPoint a = ring[i], b = ring[(i + 1) % ring.size()];
    out.push_back(clamp(a));
    double ts[2];
    int count = 0;
    for (const double y : {-limit, limit}) {
      if ((a.y - y) * (b.y - y) < 0.0) ts[count++] = (y - a.y) / (b.y - a.y);
    }
    if (count == 2 && ts[1] < ts[0]) std::swap(ts[0], ts[1]);
    for (int c = 0; c < count; ++c) {
      const double t = ts[c];
      out.push_back(clamp({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}));
    }
  }
  return out;
}

// The stretches of a line within ±limit in latitude.
std::vector<GeoPath> withinBand(const GeoPath& line, double limit) {
  std::vector<GeoPath> runs;
  GeoPath run;
  const auto flush = [&] {
    if (run.size() >= 2) runs.push_back(std::move(run));
    run.clear();
  };
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const GeoPoint a = line[i], b = line[i + 1];
    double t0 = 0.0, t1 = 1.0;
    if (a.y != b.y) {
      const double ta = (-limit - a.y) / (b.y - a.y), tb = (limit - a.y) / (b.y - a.y);
      t0 = std::max(t0, std::min(ta, tb));
      t1 = std::min(t1, std::max(ta, tb));
    } else if (std::fabs(a.y) > limit) {
      t1 = -1.0;
    }
    if (t0 > t1) {
      flush();
      continue;
    }
    const GeoPoint p = t0 == 0.0 ? a : GeoPoint{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
    const GeoPoint q = t1 == 1.0 ? b : GeoPoint{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
    if (run.empty() || !(run.back() == p)) {
      flush();
      run.push_back(p);
    }
    run.push_back(q);
    if (t1 < 1.0) flush();
  }
  flush();
  return runs;
}

}  // namespace

StripCutter::StripCutter(double centre, double latitudeLimit)
    : west_(centre - 180.0), limit_(latitudeLimit) {}

void StripCutter::cutLine(GeoPath line, std::vector<GeoPath>& out) const {
  unwrapLine(line);
  std::vector<GeoPath> runs;
  if (limit_ < 90.0) {
    runs = withinBand(line, limit_);
  } else if (line.size() >= 2) {
    runs.push_back(std::move(line));
  }
  const Strips strips(west_);
  for (const GeoPath& run : runs) {
    GeoPath piece;
    std::int64_t strip = 0;
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      strips.split(run[i], run[i + 1], [&](GeoPoint p, GeoPoint q, std::int64_t k) {
        if (piece.empty() || k != strip) {
          if (piece.size() >= 2) out.push_back(std::move(piece));
          piece = {p};
          strip = k;
        }
        piece.push_back(q);
      });
    }
    if (piece.size() >= 2) out.push_back(std::move(piece));
  }
}

void StripCutter::cutPolygon(GeoPolygon polygon, std::vector<GeoPolygon>& out) const {
  if (polygon.rings.empty()) return;
  unwrapRing(polygon.rings.front());
  const auto widest = [](const GeoPath& ring, double& minX, double& maxX) {
    for (const GeoPoint& p : ring) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  };
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double minX = kInfinity, maxX = -kInfinity;
  widest(polygon.rings.front(), minX, maxX);
  // Holes follow their outer ring by whole turns.
  const double middle = (minX + maxX) / 2.0;
  for (std::size_t i = 1; i < polygon.rings.size(); ++i) {
    GeoPath& hole = polygon.rings[i];
    unwrapRing(hole);
    if (hole.empty()) continue;
    const double shift = kTurn * std::round((middle - hole.front().x) / kTurn);
    for (GeoPoint& p : hole) p.x += shift;
    widest(hole, minX, maxX);
  }
  if (limit_ < 90.0) {
    for (GeoPath& ring : polygon.rings) ring = clampToBand(ring, limit_);
  }

  // One piece per strip for each ring: the ring with everything outside the strip moved onto
  // the strip's edges. Going round the ring, the stretches outside between two visits to the
  // strip lie all to its east or all to its west, so each joins its ends along one edge. The
  // pieces of a strip's rings make its polygon, whichever ring they came from.
  const Strips strips(west_);
  const std::int64_t lowest = strips.of(minX) - 1;
  std::vector<std::vector<GeoPath>> pieces(polygon.rings.size());
  for (std::size_t r = 0; r < polygon.rings.size(); ++r) {
    const GeoPath& ring = polygon.rings[r];
    if (ring.size() < 3) continue;
    std::vector<GeoPath>& byStrip = pieces[r];
    for (std::size_t i = 0; i < ring.size(); ++i) {
      strips.split(ring[i], ring[(i + 1) % ring.size()],
                   [&](GeoPoint p, GeoPoint q, std::int64_t k) {
                     const auto index = static_cast<std::size_t>(k - lowest);
                     if (index >= byStrip.size()) byStrip.resize(index + 1);
                     GeoPath& piece = byStrip[index];
                     if (piece.empty() || !(piece.back() == p)) piece.push_back(p);
                     piece.push_back(q);
                   });
    }
  }
  const double east = west_ + kTurn;
  const auto onCut = [&](const GeoPoint& a, const GeoPoint& b) {
    return (a.x == west_ && b.x == west_) || (a.x == east && b.x == east);
  };
  std::size_t reached = 0;
  for (const std::vector<GeoPath>& byStrip : pieces) reached = std::max(reached, byStrip.size());
  for (std::size_t k = 0; k < reached; ++k) {
    GeoPolygon piece;
    for (std::vector<GeoPath>& byStrip : pieces) {
      if (k >= byStrip.size()) continue;
      GeoPath& ring = byStrip[k];
      if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      if (doubleArea(ring) == 0.0) continue;
      densify(ring, true, onCut);
      piece.rings.push_back(std::move(ring));
    }
    if (!piece.rings.empty()) out.push_back(largestFirst(std::move(piece)));
  }
}

void StripCutter::keepInside(GeoPath& path) const {
  const double lowest = west_ + 1e-7;
  const double highest = west_ + kTurn - 1e-7;
  for (GeoPoint& p : path) p.x = std::clamp(p.x, lowest, highest);
}

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

}  // namespace

CapClipper::CapClipper(double longitude, double latitude, double radius) {
  const double lon = longitude * kRadians, lat = latitude * kRadians;
  centre_ = unit({longitude, latitude});
  east_ = {-std::sin(lon), std::cos(lon), 0.0};
  north_ = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
  cosRadius_ = std::cos(radius * kRadians);
  sinRadius_ = std::sin(radius * kRadians);
}

CapClipper::Vec3 CapClipper::unit(const GeoPoint& p) {
  const double lon = p.x * kRadians, lat = p.y * kRadians;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

bool CapClipper::visible(const GeoPoint& p) const {
  const Vec3 v = unit(p);
  return v.x * centre_.x + v.y * centre_.y + v.z * centre_.z >= cosRadius_;
}

GeoPoint CapClipper::crossing(GeoPoint inside, GeoPoint outside) const {
  // Edges are straight in longitude/latitude, so the crossing is found by halving.
  for (int i = 0; i < 60; ++i) {
    const GeoPoint middle{(inside.x + outside.x) / 2.0, (inside.y + outside.y) / 2.0};
    (visible(middle) ? inside : outside) = middle;
  }
  return inside;
}

bool CapClipper::azimuth(const GeoPoint& p, double& angle) const {
  const Vec3 v = unit(p);
  const double e = v.x * east_.x + v.y * east_.y + v.z * east_.z;
  const double n = v.x * north_.x + v.y * north_.y + v.z * north_.z;
  if (e * e + n * n < 1e-24) return false;
  angle = std::atan2(n, e);
  return true;
}

GeoPoint CapClipper::edgePoint(double angle) const {
  const double c = std::cos(angle) * sinRadius_, s = std::sin(angle) * sinRadius_;
  const Vec3 v{cosRadius_ * centre_.x + c * east_.x + s * north_.x,
               cosRadius_ * centre_.y + c * east_.y + s * north_.y,
               cosRadius_ * centre_.z + c * east_.z + s * north_.z};
  return {std::atan2(v.y, v.x) / kRadians, std::asin(std::clamp(v.z, -1.0, 1.0)) / kRadians};
}

// The ring with each stretch beyond the edge replaced by the edge itself, followed in the
// directions (seen from the centre) of the points beyond: the same turns round the centre,
// so filled with the even-odd rule it is the ring's visible part.
GeoPath CapClipper::clipRing(const GeoPath& ring) const {
  const std::size_t n = ring.size();
  std::vector<char> seen(n);
  for (std::size_t i = 0; i < n; ++i) seen[i] = visible(ring[i]) ? 1 : 0;
  if (std::all_of(seen.begin(), seen.end(), [](char v) { return v != 0; })) return ring;

  const double step = kStep * kRadians;
  GeoPath out;
  double at = 0.0;
  const auto arcTo = [&](double angle) {
    const double delta = std::remainder(angle - at, 2.0 * std::numbers::pi);
    const auto steps = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / step)));
    for (int s = 1; s <= steps; ++s) out.push_back(edgePoint(at + delta * s / steps));
    at = angle;
  };

  const auto start =
      static_cast<std::size_t>(std::find(seen.begin(), seen.end(), char{1}) - seen.begin());
  if (start == n) {
    // Nothing visible: the ring either goes round the whole cap (an odd number of times) and
    // fills it, or leaves it empty.
    double turned = 0.0, angle = 0.0;
    bool have = false;
    for (std::size_t i = 0; i <= n; ++i) {
      double next = 0.0;
      if (!azimuth(ring[i % n], next)) continue;
      if (have) turned += std::remainder(next - angle, 2.0 * std::numbers::pi);
      angle = next;
      have = true;
    }
    if (std::llround(turned / (2.0 * std::numbers::pi)) % 2 == 0) return {};
    at = 0.0;
    out.push_back(edgePoint(0.0));
    arcTo(std::numbers::pi);
    arcTo(2.0 * std::numbers::pi - step);
    return out;
  }

  bool onEdge = false;  // at is the direction of the last point put on the edge
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (start + k) % n, j = (i + 1) % n;
    const GeoPoint a = ring[i], b = ring[j];
    double angle = 0.0;
    if (seen[i]) {
      out.push_back(a);
      onEdge = false;
    } else if (azimuth(a, angle)) {
      arcTo(angle);
    }
    if (seen[i] != seen[j]) {
      const GeoPoint c = seen[i] ? crossing(a, b) : crossing(b, a);
      if (!azimuth(c, angle)) continue;
      if (onEdge) {
        arcTo(angle);
      } else {
        out.push_back(edgePoint(angle));
        at = angle;
        onEdge = true;
      }
      if (seen[j]) onEdge = false;
    }
  }
  return out;
}

void CapClipper::clipPolygon(GeoPolygon polygon, std::vector<GeoPolygon>& out) const {
  GeoPolygon visiblePart;
  for (GeoPath& ring : polygon.rings) {
    unwrapRing(ring);
    densifyAll(ring, true);
    GeoPath clipped = ring.size() >= 3 ? clipRing(ring) : GeoPath{};
    if (clipped.size() >= 3) visiblePart.rings.push_back(std::move(clipped));
  }
  if (!visiblePart.rings.empty()) out.push_back(largestFirst(std::move(visiblePart)));
}

void CapClipper::clipLine(GeoPath line, std::vector<GeoPath>& out) const {
  unwrapLine(line);
  densifyAll(line, false);
  GeoPath run;
  const auto flush = [&] {
    if (run.size() >= 2) out.push_back(std::move(run));
    run.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool here = visible(line[i]);
    if (i > 0 && here != visible(line[i - 1])) {
      const GeoPoint c = here ? crossing(line[i], line[i - 1]) : crossing(line[i - 1], line[i]);
      double angle = 0.0;
      const GeoPoint onEdge = azimuth(c, angle) ? edgePoint(angle) : c;
      run.push_back(onEdge);
      if (!here) flush();
    }
    if (here) run.push_back(line[i]);
  }
  flush();
}

}  // namespace flowmap::geo
