#include "layout/spiral_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "layout/passes.h"
#include "layout/portable_math.h"
#include "layout/segment_math.h"
#include "layout/spiral_curves.h"
#include "layout/spiral_smooth.h"
#include "layout/spiral_sweep.h"
#include "tree/walk.h"

namespace flowmap {

namespace {

// Lengths below are in pixels of a 1280 x 960 picture that just holds the places with 12
// pixels to spare, the size at which a map is first shown and exported: the scale at which
// gaps between paths and places have to be seen.
constexpr double kPictureWidth = 1280.0 - 24.0;
constexpr double kPictureHeight = 960.0 - 24.0;
// Pieces along an edge: at most this long, turning at most this much, at least this long.
constexpr double kPieceLength = 12.0;
constexpr double kPieceTurn = 0.2;
constexpr double kMinPiece = 1.5;
// Places are kept this far beyond a stroke's half width.
constexpr double kPlaceGap = 3.0;
// Points move at most half this far per smoothing iteration, and not at all when they would
// move less than this.
constexpr double kReach = 2.0;
constexpr double kStill = 0.01;
// Paths that meet this close to the source, beyond the width of the whole flow, are not
// joined: they run to the source side by side. A split inside the trunk's own width would
// only show as a block.
constexpr double kStopRadius = 3.0;
constexpr int kSmoothingIterations = 12;
constexpr double kSmoothingStep = 0.5;
// Rounds of splitting edges whose drawn curves meet.
constexpr int kCurveRounds = 8;
// Steps of float a pixel spans at least.
constexpr double kFloatSteps = 32.0;

using spiral::Point;
using spiral::polarPoint;

double resolution(const DataSet& data) {
  const Vec2 low = data.minCorner();
  const Vec2 high = data.maxCorner();
  const double width = static_cast<double>(high.x) - static_cast<double>(low.x);
  const double height = static_cast<double>(high.y) - static_cast<double>(low.y);
  double unit = std::max(width / kPictureWidth, height / kPictureHeight);
  // Positions end as floats: far from the origin a pixel of a small map may hold only a few
  // steps of float, and pieces and gaps shorter than a few steps come out ragged. So a pixel
  // is never less than kFloatSteps of them.
  const float magnitude =
      std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(high.x), std::fabs(high.y)});
  const double step =
      static_cast<double>(std::nextafter(magnitude, std::numeric_limits<float>::infinity())) -
      static_cast<double>(magnitude);
  if (std::isfinite(step)) unit = std::max(unit, kFloatSteps * step);
  // All places in one point: every path has length 0, any unit will do.
  return unit > 0.0 && std::isfinite(unit) ? unit : 1.0;
}

// Where the points along an edge go, in data units.
struct Sampling {
  double pieceLength;
  double minPiece;
  double leadRadius;  // paths to the source pass this circle at one point each
  double placeGap;    // kept between a place and the strokes beyond their half width
};

// Points strictly inside the log-polar segment from (rho0, phi0) to (rho1, phi1), from the
// first end, so that each piece is at most pieceLength long and turns at most kPieceTurn.
void sampleSegment(double rho0, double phi0, double rho1, double phi1, const Sampling& s,
                   std::vector<Point>& out) {
  const double turn = phi1 - phi0;
  if (rho0 == rho1) {
    const double r = portableExp(rho0);
    const double pieces = std::max({1.0, std::ceil(r * std::fabs(turn) / s.pieceLength),
                                    std::ceil(std::fabs(turn) / kPieceTurn)});
    const int n = static_cast<int>(std::min(pieces, 1e4));
    for (int i = 1; i < n; ++i) {
      out.push_back(polarPoint(rho0, phi0 + turn * static_cast<double>(i) / n));
    }
    return;
  }
  const double slope = turn / (rho1 - rho0);
  const double stretch = std::sqrt(1.0 + slope * slope);
  const double direction = rho1 < rho0 ? -1.0 : 1.0;
  double rho = rho0;
  for (int guard = 0; guard < 100000; ++guard) {
    // Measured at the outer end, so the piece is no longer than asked.
    const double perRho = portableExp(std::max(rho, rho1)) * stretch;
    double step = s.pieceLength / perRho;
    if (slope != 0.0) step = std::min(step, kPieceTurn / std::fabs(slope));
    step = std::max(step, s.minPiece / perRho);
    const double remaining = std::fabs(rho1 - rho);
    if (!(step < remaining)) return;
    // No short last piece: the last two share what is left.
    if (remaining - step < 0.4 * step) step = remaining * 0.5;
    rho += direction * step;
    out.push_back(polarPoint(rho, phi0 + slope * (rho - rho0)));
  }
}

// The points along the edge from node c up to its parent, from the parent's end outwards.
void edgePoints(const SpiralNode& c, const std::vector<SpiralNode>& nodes, Point cPosition,
                const Sampling& s, std::vector<Point>& out) {
  out.clear();
  if (c.parent == kSource) {
    // Straight in; one point on the lead circle, so the strokes leaving the source start
    // evenly (a curve's start follows the chords to its neighbours).
    const double r = std::sqrt(cPosition.x * cPosition.x + cPosition.y * cPosition.y);
    if (!(r > 0.0)) return;
    const Point unit{cPosition.x / r, cPosition.y / r};
    double inner = 0.0;
    if (r > 1.5 * s.leadRadius) {
      out.push_back({unit.x * s.leadRadius, unit.y * s.leadRadius});
      inner = s.leadRadius;
    }
    const double pieces = std::ceil((r - inner) / s.pieceLength);
    const int n = static_cast<int>(std::clamp(pieces, 1.0, 1e4));
    for (int i = 1; i < n; ++i) {
      const double at = inner + (r - inner) * static_cast<double>(i) / n;
      out.push_back({unit.x * at, unit.y * at});
    }
    return;
  }
  const SpiralNode& p = nodes[c.parent];
  if (c.bent) {
    sampleSegment(c.rho, c.phi, p.rho, c.phi + c.bend, s, out);
    out.push_back(polarPoint(p.rho, c.phi + c.bend));
    sampleSegment(p.rho, c.phi + c.bend, p.rho, c.phi + c.turn, s, out);
  } else {
    sampleSegment(c.rho, c.phi, p.rho, c.phi + c.turn, s, out);
  }
  std::reverse(out.begin(), out.end());
}

struct Widths {
  double total;
  double minWidth;
  double maxWidth;

  double half(double flow) const {
    const double share = total > 0.0 ? std::clamp(flow / total, 0.0, 1.0) : 0.0;
    return std::fabs((1.0 - share) * minWidth + share * maxWidth) * 0.5;
  }
};

// The spiral tree as points joined by straight pieces, parents before children, and for each
// point its spiral node (-1 for the source and for points along an edge).
PathTree tracePaths(const SpiralTree& tree, const std::vector<Point>& places, const Widths& widths,
                    const Sampling& sampling, std::vector<std::int32_t>& nodeOf) {
  PathTree paths;
  paths.add(0.0, 0.0, -1, PathTree::Kind::Source, widths.total, widths.half(widths.total));
  nodeOf.assign(1, -1);
  struct Pending {
    std::int32_t node;
    std::int32_t parentPoint;
  };
  std::vector<Pending> stack;
  for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it) stack.push_back({*it, 0});
  std::vector<Point> along;
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    const SpiralNode& c = tree.nodes[next.node];
    const bool isPlace = static_cast<std::size_t>(next.node) < places.size();
    const Point position = isPlace ? places[next.node] : polarPoint(c.rho, c.phi);
    const double half = widths.half(c.flow);
    edgePoints(c, tree.nodes, position, sampling, along);
    // No point along the edge so close to a place at either end that the piece beyond it
    // would pass the place (the piece that ends there may), nor closer than the shortest
    // piece to its neighbours.
    const auto clear = [&](Point q, Point end, bool place) {
      const double keep = place ? half + sampling.placeGap : sampling.minPiece;
      return std::hypot(q.x - end.x, q.y - end.y) >= std::max(keep, sampling.minPiece);
    };
    const Point from{paths.x[next.parentPoint], paths.y[next.parentPoint]};
    const bool fromPlace = paths.kind[next.parentPoint] == PathTree::Kind::Place;
    std::int32_t up = next.parentPoint;
    for (const Point& q : along) {
      if (!clear(q, from, fromPlace) || !clear(q, position, isPlace) ||
          !clear(q, {paths.x[up], paths.y[up]}, false)) {
        continue;
      }
      up = paths.add(q.x, q.y, up, PathTree::Kind::Route, c.flow, half);
      nodeOf.push_back(-1);
    }
    const std::int32_t self =
        paths.add(position.x, position.y, up,
                  isPlace ? PathTree::Kind::Place : PathTree::Kind::Join, c.flow, half);
    nodeOf.push_back(next.node);
    for (auto it = c.children.rbegin(); it != c.children.rend(); ++it) {
      stack.push_back({*it, self});
    }
  }
  return paths;
}

struct Box {
  float lowX = std::numeric_limits<float>::infinity();
  float lowY = std::numeric_limits<float>::infinity();
  float highX = -std::numeric_limits<float>::infinity();
  float highY = -std::numeric_limits<float>::infinity();

  void add(const BoundingBox& b) {
    lowX = std::min(lowX, b.lowX());
    lowY = std::min(lowY, b.lowY());
    highX = std::max(highX, b.highX());
    highY = std::max(highY, b.highY());
  }
  void add(const Box& b) {
    lowX = std::min(lowX, b.lowX);
    lowY = std::min(lowY, b.lowY);
    highX = std::max(highX, b.highX);
    highY = std::max(highY, b.highY);
  }
  // Made as the union of two boxes is: centre midway between the outer edges.
  BoundingBox box() const {
    const float cx = (lowX + highX) * 0.5f;
    const float cy = (lowY + highY) * 0.5f;
    return BoundingBox({cx, cy}, highX - cx, highY - cy);
  }
};

}  // namespace

FlowNode* layoutSpiral(DataSet& dataSet, const SpiralOptions& options,
                       const ProgressCallback& progress) {
  FlowNode* root = dataSet.source();
  const std::vector<FlowNode*> destinations = dataSet.destinations();
  if (!goOn(progress, LoadStage::Clustering, 0.0)) return nullptr;

  const double unit = resolution(dataSet);
  const Vec2 origin = root->position;
  std::vector<PolarPlace> polar(destinations.size());
  std::vector<Point> places(destinations.size());
  std::vector<Vec2> placedAt(destinations.size());
  double total = 0.0;
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    const Vec2 p = destinations[i]->position;
    placedAt[i] = p;
    const double dx = static_cast<double>(p.x) - static_cast<double>(origin.x);
    const double dy = static_cast<double>(p.y) - static_cast<double>(origin.y);
    places[i] = {dx, dy};
    const double r = std::sqrt(dx * dx + dy * dy);
    double phi = portableAtan2(dy, dx);
    if (phi <= -kPi) phi = kPi;
    polar[i] = {r > 0.0 ? portableLog(r) : -std::numeric_limits<double>::infinity(), phi,
                static_cast<double>(destinations[i]->flow), dx, dy};
    total += static_cast<double>(destinations[i]->flow);
  }

  const double angle =
      static_cast<double>(std::clamp(options.angleDegrees, kMinSpiralAngle, kMaxSpiralAngle)) *
      kPi / 180.0;
  double sine = 0.0;
  double cosine = 1.0;
  portableSinCos(angle, sine, cosine);
  const Widths widths{total, static_cast<double>(options.minWidth),
                      static_cast<double>(options.maxWidth)};
  const double stopRadius = kStopRadius * unit + 2.0 * widths.half(total);

  SweepOptions sweep;
  sweep.tanAlpha = sine / cosine;
  sweep.stopRho = portableLog(stopRadius);
  sweep.totalFlow = total;
  sweep.halfWidthBase = widths.minWidth * 0.5;
  sweep.halfWidthShare = (widths.maxWidth - widths.minWidth) * 0.5;
  sweep.gap = kPlaceGap * unit;
  const SpiralTree tree = sweepSpiralTree(polar, sweep);
  if (!goOn(progress, LoadStage::Clustering, 1.0)) return nullptr;

  // The first pieces out of the source at least as long as the whole flow is wide, so the
  // trunk leaves it as a stroke rather than a block.
  const double leadRadius = std::max(stopRadius, 3.0 * widths.half(total) + kPlaceGap * unit);
  const Sampling sampling{kPieceLength * unit, kMinPiece * unit, leadRadius, kPlaceGap * unit};
  std::vector<std::int32_t> nodeOf;
  PathTree paths = tracePaths(tree, places, widths, sampling, nodeOf);

  SmoothOptions smooth;
  smooth.tanAlpha = sweep.tanAlpha;
  smooth.iterations = kSmoothingIterations;
  smooth.step = kSmoothingStep;
  smooth.gap = kPlaceGap * unit;
  smooth.reach = kReach * unit;
  smooth.still = kStill * unit;
  smooth.sourceClearance = stopRadius;
  smooth.threads = options.threads;
  if (progress) {
    smooth.progress = [&](double fraction) { return goOn(progress, LoadStage::Routing, fraction); };
  }
  if (!goOn(progress, LoadStage::Routing, 0.0) || !smoothPaths(paths, smooth)) return nullptr;

  // The tree of nodes: the places and the source as they are, join points as clusters with
  // the box of the places below them, points along edges as routing nodes with empty boxes.
  NodeArena& arena = dataSet.arena();
  const std::size_t count = paths.size();
  std::vector<Box> below(count);
  for (std::size_t i = count; i-- > 1;) {
    if (paths.kind[i] == PathTree::Kind::Place) below[i].add(*destinations[nodeOf[i]]->box);
    below[paths.parent[i]].add(below[i]);
  }
  // The tree is built and its curves checked relative to the source, where floats hold the
  // map's own detail wherever it lies; then it moves into place. The places keep their own
  // positions, and the routing nodes get their boxes there.
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    destinations[i]->position = {static_cast<float>(places[i].x), static_cast<float>(places[i].y)};
  }
  root->position = {0.0f, 0.0f};
  // Point 0 is the source; every other entry is set below.
  std::vector<FlowNode*> nodes(count, root);
  for (std::size_t i = 1; i < count; ++i) {
    const Vec2 position{static_cast<float>(paths.x[i]), static_cast<float>(paths.y[i])};
    switch (paths.kind[i]) {
      case PathTree::Kind::Place:
        nodes[i] = destinations[nodeOf[i]];
        break;
      case PathTree::Kind::Join:
        nodes[i] = arena.makeNode("cluster", 0.0f, position, arena.makeBox(below[i].box()),
                                  NodeKind::Cluster);
        break;
      default:
        nodes[i] = arena.makeNode("edge_route", 0.0f, position, nullptr, NodeKind::EdgeRoute);
        break;
    }
    nodes[paths.parent[i]]->addChild(nodes[i]);
  }
  accumulateFlow(root);
  assignBranchSides(root);
  separateCurves(root, arena, options.minWidth, options.maxWidth, 2.0 * unit, kMinPiece * unit,
                 kCurveRounds, options.threads);

  for (std::size_t i = 0; i < destinations.size(); ++i) {
    destinations[i]->position = placedAt[i];
  }
  root->position = origin;
  walkTree(NodeFrame(root), [&](NodeFrame<FlowNode>&, FlowNode* child, std::size_t) {
    if (child->kind == NodeKind::Destination) return;
    child->position = {
        static_cast<float>(static_cast<double>(origin.x) + static_cast<double>(child->position.x)),
        static_cast<float>(static_cast<double>(origin.y) + static_cast<double>(child->position.y))};
    if (child->kind == NodeKind::EdgeRoute) {
      child->box = arena.makeBox(BoundingBox(child->position, 0.0f, 0.0f));
    }
  });
  return root;
}

}  // namespace flowmap
