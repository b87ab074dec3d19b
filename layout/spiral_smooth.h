#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace flowmap {

// The spiral tree drawn as a tree of points joined by straight segments, each point's segment
// running to its parent, in coordinates relative to the source (point 0). Places and the
// source stay where they are; join points and the points along an edge may move.
struct PathTree {
  enum class Kind : std::uint8_t { Source, Place, Join, Route };

  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::int32_t> parent;  // -1 for the source
  std::vector<Kind> kind;
  std::vector<double> flow;       // through the segment to the parent
  std::vector<double> halfWidth;  // the stroke's half width on that segment

  std::int32_t add(double px, double py, std::int32_t up, Kind k, double f, double half) {
    x.push_back(px);
    y.push_back(py);
    parent.push_back(up);
    kind.push_back(k);
    flow.push_back(f);
    halfWidth.push_back(half);
    return static_cast<std::int32_t>(x.size() - 1);
  }
  std::size_t size() const { return x.size(); }
  bool movable(std::size_t i) const { return kind[i] == Kind::Join || kind[i] == Kind::Route; }
};

struct SmoothOptions {
  double tanAlpha = 0.4663076581549986;  // the spiral angle's tangent
  int iterations = 24;
  double step = 0.5;  // share of the way to the smoothness target taken per iteration
  // Places are kept this far beyond a segment's half width.
  double gap = 0.0;
  // No point moves more than half of this in one iteration; it is also how far the search
  // for the nearest other segment reaches.
  double reach = 0.0;
  // A point that would move less than this stays where it is.
  double still = 0.0;
  // Joins keep this far from the source, where the paths come together unjoined.
  double sourceClearance = 0.0;
  // Threads to use; 0 for what the machine has. The result is the same for any number.
  int threads = 0;
  // Told after each iteration the share done; false stops (the tree then holds a planar
  // state, only less smooth). May be empty.
  std::function<bool(double fraction)> progress;
};

// Moves the free points to make the paths smooth, balanced at joins, straight where the flow
// is heavy, within a soft limit of the spiral angle, and clear of the places they do not lead
// to. Each iteration computes every move from the positions before it (so the result does not
// depend on the order of the points), then shortens each move to less than half the distance
// from the point's segments to the nearest segment they do not touch: two segments that did
// not meet cannot meet during the iteration, so a planar tree stays planar. Returns false when
// progress asked to stop.
bool smoothPaths(PathTree& paths, const SmoothOptions& options);

// The pairs of segments that share no point but meet (touch or cross); for checks.
std::size_t countSegmentCrossings(const PathTree& paths);

}  // namespace flowmap
