/*
 * Counts, for a laid-out scene, the stroke pairs whose centre lines cross and the destinations a
 * stroke passes too closely, measured in a fixed 1280 x 960 picture. measureScene turns each
 * stroke's centre line into pixels through Picture, which gives one scale for both axes with the
 * places' box centred. Each stroke becomes a Piece holding its pixel box, its width in pixels and
 * the nodes it joins. PieceGrid files pieces by the 16-pixel cells their boxes cover, so each pair
 * test and each destination test only looks at nearby pieces. Crossings are tested segment by
 * segment with meet, and near places with distanceToSegment.
 */
#include "tests/quality/layout_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "scene/stroke_geometry.h"

namespace flowmap::quality {

namespace {

// Picture coordinates: y grows downward, because Picture::at flips the map's y.
struct Pixel {
  double x, y;
};

// One stroke in pixels. x0..y1 is the box of its centre line, start and end are the parent and
// child nodes, and degenerate marks a line whose sections all coincide; degenerate pieces are
// skipped in both measures.
struct Piece {
  std::array<Pixel, strokeSections> line;
  double width;  // pixels
  double x0, y0, x1, y1;
  const FlowNode* start;
  const FlowNode* end;
  bool degenerate;
};

// Places to pixels: one scale for both axes, the places' box centred in the picture.
class Picture {
 public:
  // The box covers only the source and the destinations, not the strokes, so curves may reach
  // outside the picture.
  Picture(const FlowNode& source, const std::vector<FlowNode*>& destinations) {
    double lowX = static_cast<double>(source.position.x), highX = lowX;
    double lowY = static_cast<double>(source.position.y), highY = lowY;
    for (const FlowNode* d : destinations) {
      lowX = std::min(lowX, static_cast<double>(d->position.x));
      highX = std::max(highX, static_cast<double>(d->position.x));
      lowY = std::min(lowY, static_cast<double>(d->position.y));
      highY = std::max(highY, static_cast<double>(d->position.y));
    }
    const double w = highX - lowX;
    const double h = highY - lowY;
    // A zero extent gives an infinite scale so that the other axis decides. Places spanning 100 x
    // 100 units give (1280 - 24) / 100 = 12.56 across and (960 - 24) / 100 = 9.36 down, so the
    // scale is 9.36 pixels a unit.
    const double sx =
        w > 0.0 ? (kPictureWidth - 2.0 * kMargin) / w : std::numeric_limits<double>::infinity();
    const double sy =
        h > 0.0 ? (kPictureHeight - 2.0 * kMargin) / h : std::numeric_limits<double>::infinity();
    scale_ = std::min(sx, sy);
    // A single place, or places all at one point, leave both scales infinite; a scale of 1 keeps
    // the mapping finite.
    if (!std::isfinite(scale_)) scale_ = 1.0;
    centreX_ = (lowX + highX) / 2.0;
    centreY_ = (lowY + highY) / 2.0;
  }

  // Map y is subtracted so that larger latitudes are drawn higher in the picture.
  Pixel at(Vec2 v) const {
    return {kPictureWidth / 2.0 + (static_cast<double>(v.x) - centreX_) * scale_,
            kPictureHeight / 2.0 - (static_cast<double>(v.y) - centreY_) * scale_};
  }
  double scale() const { return scale_; }

 private:
  double scale_ = 1.0, centreX_ = 0.0, centreY_ = 0.0;
};

// The z component of (a - o) x (b - o): positive, negative or zero as b lies left of, right of, or
// on the line through o and a.
double cross(Pixel o, Pixel a, Pixel b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Where the closed segments ab and cd meet, if they do (for overlapping collinear segments,
// one point of the overlap).
bool meet(Pixel a, Pixel b, Pixel c, Pixel d, Pixel& at) {
  // Solves a + t r = c + u s; the segments meet only when both t and u lie in [0, 1].
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = d.x - c.x, sy = d.y - c.y;
  // Zero means the segments are parallel or collinear, which the branch below handles.
  const double denominator = rx * sy - ry * sx;
  const double qx = c.x - a.x, qy = c.y - a.y;
  if (denominator != 0.0) {
    const double t = (qx * sy - qy * sx) / denominator;
    const double u = (qx * ry - qy * rx) / denominator;
    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) return false;
    at = {a.x + t * rx, a.y + t * ry};
    return true;
  }
  // Parallel but not on one line, so they cannot meet.
  if (cross(a, b, c) != 0.0) return false;  // parallel, apart
  // Collinear: an end point of one that lies on the other.
  const auto on = [](Pixel p, Pixel q, Pixel r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  // Collinearity is already known here, so a box test is enough to decide whether an end point
  // lies on the other segment.
  for (const auto& [p, q, r] :
       {std::array{a, b, c}, std::array{a, b, d}, std::array{c, d, a}, std::array{c, d, b}}) {
    if (on(p, q, r)) {
      at = r;
      return true;
    }
  }
  return false;
}

double distance(Pixel a, Pixel b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Projects p onto ab and clamps to the segment; a zero-length segment falls back to the distance
// from a.
double distanceToSegment(Pixel p, Pixel a, Pixel b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

double nearestEnd(Pixel p, const Piece& piece) {
  return std::min(distance(p, piece.line.front()), distance(p, piece.line.back()));
}

// Two pieces of one edge, the first ending at a node with one child where the second starts.
bool chained(const Piece& a, const Piece& b) {
  // The piece that enters must end at the node the other starts from, and that node must have
  // exactly one child. At a split with two children the pieces are not chained, so an overlap far
  // from the split still counts.
  const auto through = [](const Piece& in, const Piece& out) {
    return in.end != nullptr && out.start == in.end && in.end->children.size() == 1;
  };
  return through(a, b) || through(b, a);
}

// Whether the centre lines cross anywhere but at a join.
bool crossAwayFromJoins(const Piece& a, const Piece& b) {
  // A join tolerance grows with the wider stroke: widths of 14 pixels give 16 pixels. A meeting
  // counts only if it is farther than that from an end of at least one piece.
  const double join = std::max(a.width, b.width) + kSlack;
  for (std::size_t i = 0; i + 1 < strokeSections; ++i) {
    const Pixel p = a.line[i], q = a.line[i + 1];
    // Skips segments of a that lie outside b's box before testing segment against segment.
    if (std::max(p.x, q.x) < b.x0 || std::min(p.x, q.x) > b.x1 || std::max(p.y, q.y) < b.y0 ||
        std::min(p.y, q.y) > b.y1) {
      continue;
    }
    for (std::size_t k = 0; k + 1 < strokeSections; ++k) {
      Pixel at;
      if (!meet(p, q, b.line[k], b.line[k + 1], at)) continue;
      if (nearestEnd(at, a) <= join && nearestEnd(at, b) <= join) continue;
      return true;
    }
  }
  return false;
}

// Pieces by the grid cells their boxes cover.
class PieceGrid {
 public:
  static constexpr double kCell = 16.0;

  explicit PieceGrid(const std::vector<Piece>& pieces) {
    // The grid always spans the whole picture, widened to take in every piece's box.
    double x0 = 0.0, y0 = 0.0, x1 = kPictureWidth, y1 = kPictureHeight;
    for (const Piece& p : pieces) {
      x0 = std::min(x0, p.x0);
      y0 = std::min(y0, p.y0);
      x1 = std::max(x1, p.x1);
      y1 = std::max(y1, p.y1);
    }
    // Wild curves far outside the picture share the border cells.
    x0 = std::max(x0, -kPictureWidth);
    y0 = std::max(y0, -kPictureHeight);
    x1 = std::min(x1, 2.0 * kPictureWidth);
    y1 = std::min(y1, 2.0 * kPictureHeight);
    lowX_ = x0;
    lowY_ = y0;
    // A 1280-pixel span gives 1280 / 16 + 1 = 81 columns.
    columns_ = static_cast<std::int64_t>((x1 - x0) / kCell) + 1;
    rows_ = static_cast<std::int64_t>((y1 - y0) / kCell) + 1;
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      visit(
          pieces[i].x0, pieces[i].y0, pieces[i].x1, pieces[i].y1,
          [&](std::vector<std::uint32_t>& cell) { cell.push_back(static_cast<std::uint32_t>(i)); });
    }
  }

  template <class F>
  void visit(double x0, double y0, double x1, double y1, F f) {
    // Clamping maps coordinates beyond the grid to its edge cells instead of indexing outside
    // cells_.
    const auto column = [&](double x) {
      return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x - lowX_) / kCell)), 0,
                                      columns_ - 1);
    };
    const auto row = [&](double y) {
      return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((y - lowY_) / kCell)), 0,
                                      rows_ - 1);
    };
    // Visits every cell that the inclusive box touches, so a piece filed in several cells reaches
    // f once per cell; callers deduplicate.
    for (std::int64_t r = row(y0); r <= row(y1); ++r) {
      for (std::int64_t c = column(x0); c <= column(x1); ++c) {
        f(cells_[static_cast<std::size_t>(r * columns_ + c)]);
      }
    }
  }

 private:
  double lowX_ = 0.0, lowY_ = 0.0;
  std::int64_t columns_ = 1, rows_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
};

}  // namespace

Measures measureScene(const Scene& scene, const FlowNode& source,
                      const std::vector<FlowNode*>& destinations, Findings* findings) {
  const Picture picture(source, destinations);
  std::vector<Piece> pieces(scene.strokes.size());
  double widest = 0.0;
  for (std::size_t i = 0; i < scene.strokes.size(); ++i) {
    const Stroke& stroke = scene.strokes[i];
    Piece& piece = pieces[i];
    std::array<Vec2, strokeSections> line;
    // Fills the strokeSections points of the stroke's spline in map units.
    strokeCentreLine(stroke, line);
    // Start the box at an empty range, so that the first point sets all four bounds.
    piece.x0 = piece.y0 = std::numeric_limits<double>::infinity();
    piece.x1 = piece.y1 = -std::numeric_limits<double>::infinity();
    piece.degenerate = true;
    for (std::size_t k = 0; k < strokeSections; ++k) {
      const Pixel p = picture.at(line[k]);
      piece.line[k] = p;
      piece.x0 = std::min(piece.x0, p.x);
      piece.y0 = std::min(piece.y0, p.y);
      piece.x1 = std::max(piece.x1, p.x);
      piece.y1 = std::max(piece.y1, p.y);
      // Degeneracy is judged in map units, before rounding into pixels can merge or separate
      // points.
      if (line[k] != line[0]) piece.degenerate = false;
    }
    // Stroke widths are in map units; the picture scale turns them into pixels.
    piece.width = std::fabs(static_cast<double>(stroke.width)) * picture.scale();
    piece.end = stroke.child;
    // The start node is known only for a stroke whose child has a parent; otherwise start stays
    // null and the piece cannot chain at its start.
    piece.start =
        stroke.child != nullptr && stroke.child->hasParent ? stroke.child->parent : nullptr;
    // The widest piece bounds the search radius around destinations below.
    widest = std::max(widest, piece.width);
  }

  PieceGrid grid(pieces);
  Measures measures;
  // seen[j] == round marks piece j as already handled in the current pass, which spares clearing
  // the vector before each pass.
  std::vector<std::uint32_t> seen(pieces.size(), 0);
  std::uint32_t round = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& a = pieces[i];
    if (a.degenerate) continue;
    ++round;
    grid.visit(a.x0, a.y0, a.x1, a.y1, [&](const std::vector<std::uint32_t>& cell) {
      for (const std::uint32_t j : cell) {
        // Only j > i, so each unordered pair is tested once.
        if (j <= i || seen[j] == round) continue;
        seen[j] = round;
        const Piece& b = pieces[j];
        // Pieces whose boxes do not overlap cannot cross.
        if (b.degenerate || b.x0 > a.x1 || b.x1 < a.x0 || b.y0 > a.y1 || b.y1 < a.y0) continue;
        if (chained(a, b)) continue;
        if (!crossAwayFromJoins(a, b)) continue;
        ++measures.crossings;
        if (findings != nullptr) findings->crossings.emplace_back(i, j);
      }
    });
  }

  // No piece's limit exceeds this reach, so the grid search around a destination finds every
  // candidate piece.
  const double reach = widest / 2.0 + kSlack;
  for (const FlowNode* destination : destinations) {
    const Pixel d = picture.at(destination->position);
    ++round;
    grid.visit(d.x - reach, d.y - reach, d.x + reach, d.y + reach,
               [&](const std::vector<std::uint32_t>& cell) {
                 for (const std::uint32_t j : cell) {
                   if (seen[j] == round) continue;
                   seen[j] = round;
                   const Piece& piece = pieces[j];
                   // A piece always touches the node it starts or ends at, so that node is not
                   // counted.
                   if (piece.start == destination || piece.end == destination) continue;
                   const double limit = piece.width / 2.0 + kSlack;
                   // Quick rejection by the piece's box widened by its own limit.
                   if (d.x < piece.x0 - limit || d.x > piece.x1 + limit || d.y < piece.y0 - limit ||
                       d.y > piece.y1 + limit) {
                     continue;
                   }
                   for (std::size_t k = 0; k + 1 < strokeSections; ++k) {
                     // Counts each pair of piece and destination at most once, however many
                     // segments pass close.
                     if (distanceToSegment(d, piece.line[k], piece.line[k + 1]) <= limit) {
                       ++measures.nearPlaces;
                       if (findings != nullptr) findings->nearPlaces.emplace_back(j, destination);
                       break;
                     }
                   }
                 }
               });
  }
  return measures;
}

}  // namespace flowmap::quality
