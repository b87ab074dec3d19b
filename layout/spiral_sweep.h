#pragma once

#include <cstdint>
#include <vector>

namespace flowmap {

// A place as the sweep sees it: polar coordinates around the source, rho the natural log of
// the distance (minus infinity at the source itself) and phi the angle in (-pi, pi].
struct PolarPlace {
  double rho = 0.0;
  double phi = 0.0;
  double flow = 0.0;
  // The same place in plane coordinates relative to the source.
  double x = 0.0;
  double y = 0.0;
};

// One node of the spiral tree. Nodes 0 to n - 1 are the places, in the order given; join
// points follow in the order they were made.
struct SpiralNode {
  double rho = 0.0;
  double phi = 0.0;
  // The node this one hangs under; kSource for the source.
  std::int32_t parent = -1;
  // The path up to the parent, in log-polar coordinates: phi changes by turn (unwrapped; the
  // parent's phi is this node's plus turn, up to whole turns). A bent path first follows the
  // spiral, changing phi by bend, down to the parent's rho, then the circle around the source
  // the rest of the way. A path to the source runs straight towards it.
  double turn = 0.0;
  double bend = 0.0;
  bool bent = false;
  // Join points only: the two nodes that meet there.
  bool join = false;
  double flow = 0.0;  // the flow below, the node's own included
  std::vector<std::int32_t> children;
};

inline constexpr std::int32_t kSource = -1;

struct SweepOptions {
  // tan of the spiral angle: every path keeps within this angle of the direction of the source.
  double tanAlpha = 0.4663076581549986;  // 25 degrees
  // Joins that would lie below this rho are not made; what is left then goes straight to the
  // source.
  double stopRho = -1e300;
  // A place whose distance from a neighbour's spiral region is below the neighbour's clearance
  // takes that neighbour as its child, so that no path passes it closely. clearance is
  // halfWidthShare * (the neighbour's share of totalFlow) + halfWidthBase + gap; 0 for none.
  double totalFlow = 0.0;
  double halfWidthBase = 0.0;
  double halfWidthShare = 0.0;
  double gap = 0.0;
};

// The sweep: a circle around the source shrinks from the farthest place inwards. A place that
// lies in the spiral region of one of its neighbours on the wavefront (or close to it, unless
// the path would then pass close to another place) takes that neighbour as its child; two
// neighbours whose spirals meet are joined at a new node there, after any place that lies
// just inside the circle and close to that point has taken them. The tree that results is
// planar. Places at the source hang straight under it. The
// result lists every place and join point; its roots are the nodes whose parent is kSource,
// in the order of their angles, places at the source first.
struct SpiralTree {
  std::vector<SpiralNode> nodes;
  std::vector<std::int32_t> roots;
};

SpiralTree sweepSpiralTree(const std::vector<PolarPlace>& places, const SweepOptions& options);

}  // namespace flowmap
