/*
 * Answers which place or stroke of a scene lies under a picture point, and what a tooltip says
 * about it. The constructor gathers one bounding box per labelled place and per stroke and packs
 * them into a static tree with sort-tile-recursive ordering. It also records, for each stroke, how
 * many destinations lie beneath it. pick then queries that tree twice, first for places and then
 * for strokes, and refines each hit in picture pixels. The scene and map passed to pick and
 * describe must be the ones the index was built from, since items hold indices into scene.labels
 * and scene.strokes.
 */
#include "scene/pick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "scene/flow_text.h"
#include "scene/stroke_geometry.h"
#include "scene/text_codec.h"

namespace flowmap {

namespace {

// Both the number of items in a leaf and the number of children of an inner node; the last node of
// a level may hold fewer.
constexpr std::uint32_t kNodeSize = 16;

// Closed rectangles: boxes that only share an edge or a corner count as touching, so a place's
// zero-size box is found by a query whose edge passes through it.
bool touches(float ax0, float ay0, float ax1, float ay1, float bx0, float by0, float bx1,
             float by1) {
  return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

// The destinations below each stroke's child, and the one destination where there is just
// one. The walk visits edges in the order the scene builder made their strokes (depth-first,
// children in list order), so the k-th edge is the k-th stroke; a stroke that does not lead to
// the walk's node keeps 0 and no destination.
void destinationsBelowStrokes(const Scene& scene, const FlowNode* root,
                              std::vector<std::uint32_t>& below,
                              std::vector<const FlowNode*>& sole) {
  // Sized to the strokes before anything else, so destinationsUnder and soleDestination can index
  // every stroke even when root is null.
  below.assign(scene.strokes.size(), 0);
  sole.assign(scene.strokes.size(), nullptr);
  if (root == nullptr) return;
  constexpr std::size_t kNoStroke = ~std::size_t{0};
  struct Frame {
    const FlowNode* node;
    std::size_t next;
    std::size_t stroke;
    std::uint32_t count;
    const FlowNode* destination;  // one of those counted
  };
  // The root's frame has no stroke of its own (kNoStroke), so it is never written into below or
  // sole; it only gathers the totals.
  std::vector<Frame> stack{{root, 0, kNoStroke, 0, nullptr}};
  std::size_t strokes = 0;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.node->children.size()) {
      const FlowNode* child = frame.node->children[frame.next++];
      const bool destination = child->kind == NodeKind::Destination;
      // Strokes are numbered as edges are entered, in pre-order, matching the order in which the
      // scene builder pushed them. A destination counts itself as 1 before anything below it is
      // added.
      stack.push_back({child, 0, strokes++, destination ? 1u : 0u, destination ? child : nullptr});
      continue;
    }
    const Frame done = frame;
    stack.pop_back();
    // The index bound skips the root and a walk with more edges than strokes. The child check
    // skips a stroke that does not lead to this node, which then keeps 0 and null.
    if (done.stroke < below.size() && scene.strokes[done.stroke].child == done.node) {
      below[done.stroke] = done.count;
      if (done.count == 1) sole[done.stroke] = done.destination;
    }
    if (!stack.empty()) {
      Frame& parent = stack.back();
      // Example: a node whose children are destinations A and B ends with count 2 and destination
      // A. Its stroke gets below 2 and no sole destination, while A's and B's strokes each get 1
      // and themselves.
      parent.count += done.count;
      if (parent.destination == nullptr) parent.destination = done.destination;
    }
  }
}

// A node's name as UTF-8 text.
std::string textOf(std::string_view name) {
  std::string text;
  for (const char32_t cp : decodeName(name)) appendUtf8(text, cp);
  return text;
}

// Crossing-number test; the quad may be twisted where a stroke bends sharply.
bool insideQuad(const std::array<std::array<double, 2>, 4>& q, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = 3; i < 4; j = i++) {
    // An edge counts only when it straddles the horizontal line through y, with one end strictly
    // above. This half-open rule counts a shared vertex once and guarantees q[i][1] != q[j][1] in
    // the division below.
    if ((q[i][1] > y) != (q[j][1] > y)) {
      const double cross = q[j][0] + (y - q[j][1]) / (q[i][1] - q[j][1]) * (q[i][0] - q[j][0]);
      // Each edge crossed to the right of x flips the state, so an odd count means inside; a
      // twisted quad is judged by this even-odd rule.
      if (x < cross) in = !in;
    }
  }
  return in;
}

double segmentDistanceSquared(double ax, double ay, double bx, double by, double x, double y) {
  const double dx = bx - ax, dy = by - ay;
  const double length = dx * dx + dy * dy;
  // t is where the point projects along the segment, clamped to [0, 1] so that beyond an end the
  // nearest point is that end. A zero-length segment uses t = 0, giving the distance to its single
  // point.
  double t = length > 0.0 ? ((x - ax) * dx + (y - ay) * dy) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = ax + t * dx - x, ey = ay + t * dy - y;
  return ex * ex + ey * ey;
}

}  // namespace

bool strokeCovers(const Stroke& stroke, const PixelMap& map, double px, double py, double slack) {
  std::array<StrokePair, strokeSections> pairs;
  // A stroke that cannot be tessellated covers nothing.
  if (!tessellateStroke(stroke, pairs)) return false;
  std::array<std::array<double, 2>, strokeSections> left, right;
  // The sections are mapped into picture pixels, so the quad test and the slack are both in pixels
  // whatever the map's scale.
  for (std::size_t i = 0; i < strokeSections; ++i) {
    left[i] = {map.pictureX(static_cast<double>(pairs[i].left.x)),
               map.pictureY(static_cast<double>(pairs[i].left.y))};
    right[i] = {map.pictureX(static_cast<double>(pairs[i].right.x)),
                map.pictureY(static_cast<double>(pairs[i].right.y))};
  }
  for (std::size_t i = 0; i + 1 < strokeSections; ++i) {
    // Consecutive sections bound one quad of the ribbon. The corners go left, left, right, right
    // so they run around its outline rather than across it.
    if (insideQuad({left[i], left[i + 1], right[i + 1], right[i]}, px, py)) return true;
    // The centre line joins the midpoints of each section's left and right points. Squared
    // distances are compared, so a slack of 3 accepts up to 9. A ribbon thinner than a pixel can
    // still be hit this way.
    const double ax = (left[i][0] + right[i][0]) / 2, ay = (left[i][1] + right[i][1]) / 2;
    const double bx = (left[i + 1][0] + right[i + 1][0]) / 2;
    const double by = (left[i + 1][1] + right[i + 1][1]) / 2;
    if (segmentDistanceSquared(ax, ay, bx, by, px, py) <= slack * slack) return true;
  }
  return false;
}

PickIndex::PickIndex(const Scene& scene, const FlowNode* root) {
  // Shares in describe are taken against the root's flow at build time; 0 without a root.
  total_ = root != nullptr ? root->flow : 0.0f;
  for (std::uint32_t i = 0; i < scene.labels.size(); ++i) {
    const FlowNode* node = scene.labels[i].node;
    // Labels made by hand have no node and are left out. Each item keeps the label's own index, so
    // places still index scene.labels.
    if (node == nullptr) continue;
    const Vec2 p = node->position;
    // A place is a zero-size box at its node's position; the pick radius is applied at query time.
    items_.push_back({{p.x, p.y, p.x, p.y}, {Pick::Kind::Place, i}});
  }
  destinationsBelowStrokes(scene, root, below_, sole_);
  for (std::uint32_t i = 0; i < scene.strokes.size(); ++i) {
    const Stroke& stroke = scene.strokes[i];
    // The curve from P1 to P2 is a cubic Bezier curve, so it lies in the hull of its control
    // points; the ribbon reaches half its width further. Bounds without tessellating every
    // stroke.
    const std::array<Vec2, 4> hull = bezierPoints(stroke.points);
    // fabs so that a negative width still widens the box. Example: a hull spanning x from 2 to 10
    // with width 4 gives a box from 0 to 12.
    const float half = std::fabs(stroke.width) / 2.0f;
    Rect box{hull[0].x, hull[0].y, hull[0].x, hull[0].y};
    for (const Vec2 v : hull) {
      box = {std::min(box.x0, v.x), std::min(box.y0, v.y), std::max(box.x1, v.x),
             std::max(box.y1, v.y)};
    }
    items_.push_back(
        {{box.x0 - half, box.y0 - half, box.x1 + half, box.y1 + half}, {Pick::Kind::Stroke, i}});
  }
  if (items_.empty()) return;

  // Sort-tile-recursive packing: vertical slices by x, runs of kNodeSize by y within each.
  const auto centreX = [](const Item& item) { return item.box.x0 / 2 + item.box.x1 / 2; };
  const auto centreY = [](const Item& item) { return item.box.y0 / 2 + item.box.y1 / 2; };
  std::sort(items_.begin(), items_.end(),
            [&](const Item& a, const Item& b) { return centreX(a) < centreX(b); });
  // Example: 100 items need 7 leaves, so 3 slices of 48 items (the last holding 4). Because
  // sliceItems is a multiple of kNodeSize, no leaf straddles two slices.
  const std::size_t leaves = (items_.size() + kNodeSize - 1) / kNodeSize;
  const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
  const std::size_t sliceItems = slices * kNodeSize;
  for (std::size_t start = 0; start < items_.size(); start += sliceItems) {
    const auto end =
        items_.begin() + static_cast<std::ptrdiff_t>(std::min(items_.size(), start + sliceItems));
    std::sort(items_.begin() + static_cast<std::ptrdiff_t>(start), end,
              [&](const Item& a, const Item& b) { return centreY(a) < centreY(b); });
  }

  const auto unite = [](Rect a, const Rect& b) {
    return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                std::max(a.y1, b.y1)};
  };
  // Leaves take consecutive runs of up to kNodeSize sorted items, each with the union of their
  // boxes.
  for (std::uint32_t first = 0; first < items_.size(); first += kNodeSize) {
    const auto count =
        static_cast<std::uint32_t>(std::min<std::size_t>(kNodeSize, items_.size() - first));
    Rect box = items_[first].box;
    for (std::uint32_t k = 1; k < count; ++k) box = unite(box, items_[first + k].box);
    nodes_.push_back({box, first, count, true});
  }
  // Each level groups runs of the one below, which the packing left close together.
  std::uint32_t levelStart = 0;
  auto levelEnd = static_cast<std::uint32_t>(nodes_.size());
  // Each pass appends one level above the last and stops once a level has a single node, which is
  // then the last entry of nodes_ and the root. Example: 7 leaves give one inner node of 7
  // children; a single leaf is itself the root.
  while (levelEnd - levelStart > 1) {
    for (std::uint32_t first = levelStart; first < levelEnd; first += kNodeSize) {
      const std::uint32_t count = std::min(kNodeSize, levelEnd - first);
      Rect box = nodes_[first].box;
      for (std::uint32_t k = 1; k < count; ++k) box = unite(box, nodes_[first + k].box);
      nodes_.push_back({box, first, count, false});
    }
    levelStart = levelEnd;
    levelEnd = static_cast<std::uint32_t>(nodes_.size());
  }
}

template <typename Visit>
void PickIndex::query(const Rect& area, Visit visit) const {
  // An index with no items has no root and finds nothing.
  if (nodes_.empty()) return;
  // Depth-first with an explicit stack from the root. Items are visited in tree order, not scene
  // order, so callers must not rely on the order.
  std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(nodes_.size() - 1)};
  while (!stack.empty()) {
    const Node& node = nodes_[stack.back()];
    stack.pop_back();
    if (!touches(node.box.x0, node.box.y0, node.box.x1, node.box.y1, area.x0, area.y0, area.x1,
                 area.y1)) {
      continue;
    }
    // For an inner node, first and count name child nodes; for a leaf they name items, each tested
    // against the area.
    for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
      if (!node.leaf) {
        stack.push_back(k);
        continue;
      }
      const Rect& box = items_[k].box;
      if (touches(box.x0, box.y0, box.x1, box.y1, area.x0, area.y0, area.x1, area.y1)) {
        visit(items_[k].what);
      }
    }
  }
}

Pick PickIndex::pick(const Scene& scene, const PixelMap& map, double px, double py) const {
  // The point is taken back into data units, where the item boxes live. around(p) is the
  // data-space square reaching p pixels each way; it uses magnitudes so that flipped axes still
  // give x0 <= x1.
  const double x = map.dataX(px), y = map.dataY(py);
  const double unitsX = std::fabs(map.unitsPerPixelX()), unitsY = std::fabs(map.unitsPerPixelY());
  const auto around = [&](double pixels) {
    return Rect{static_cast<float>(x - pixels * unitsX), static_cast<float>(y - pixels * unitsY),
                static_cast<float>(x + pixels * unitsX), static_cast<float>(y + pixels * unitsY)};
  };

  Pick best;
  // Starting at the radius squared with <= accepts a place exactly kPlaceRadius pixels away,
  // narrowing the square query to a circle. Among places at equal distance, the last one visited
  // wins.
  double bestDistance = kPlaceRadius * kPlaceRadius;
  query(around(kPlaceRadius), [&](const Pick& what) {
    if (what.kind != Pick::Kind::Place) return;
    const Vec2 p = scene.labels[what.index].node->position;
    const double dx = map.pictureX(static_cast<double>(p.x)) - px;
    const double dy = map.pictureY(static_cast<double>(p.y)) - py;
    const double distance = dx * dx + dy * dy;
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = what;
    }
  });
  // A place within the radius beats any stroke, even one drawn over it.
  if (best.kind == Pick::Kind::Place) return best;

  query(around(kStrokeSlack), [&](const Pick& what) {
    if (what.kind != Pick::Kind::Stroke) return;
    // Strokes are drawn in index order, so the highest covering index is the topmost. Lower
    // indices than the best so far are dropped before the costly tessellation.
    if (best.kind == Pick::Kind::Stroke && what.index < best.index) return;
    if (strokeCovers(scene.strokes[what.index], map, px, py, kStrokeSlack)) best = what;
  });
  // Nothing when no stroke covers the point either.
  return best;
}

std::string PickIndex::describe(const Scene& scene, const Pick& pick,
                                const PlaceMerge* merge) const {
  const auto flowLine = [&](float flow) {
    const double value = static_cast<double>(flow);
    // The share is of total_, the root's flow when the index was built.
    return "Flow: " + formatFlow(value) + " (" + formatShare(value, static_cast<double>(total_)) +
           " of the total)";
  };
  if (pick.kind == Pick::Kind::Place) {
    const FlowNode* node = scene.labels[pick.index].node;
    std::string text = textOf(node->name) + "\n" + flowLine(node->flow);
    const auto* members = merge != nullptr ? merge->membersOf(node) : nullptr;
    // A place alone, or a node merge does not know, lists no members. Members come largest first,
    // so 13 members list the 10 largest and end with "and 3 more".
    if (members != nullptr && members->size() > 1) {
      const std::size_t listed = std::min(members->size(), kListedMembers);
      for (std::size_t i = 0; i < listed; ++i) {
        const FlowNode* member = (*members)[i];
        text +=
            "\n  " + textOf(member->name) + ": " + formatFlow(static_cast<double>(member->flow));
      }
      if (members->size() > listed) {
        text += "\n  and " + std::to_string(members->size() - listed) + " more";
      }
    }
    return text;
  }
  if (pick.kind == Pick::Kind::Stroke) {
    const std::string flow = flowLine(scene.strokes[pick.index].flow);
    // A stroke that leads to one destination is named after it.
    if (const FlowNode* destination = sole_[pick.index]) {
      return "To " + textOf(destination->name) + "\n" + flow;
    }
    // Otherwise the count is above one, or 0 for a stroke whose child did not match the walk,
    // which reads "0 destinations".
    const std::uint32_t count = below_[pick.index];
    return flow + "\n" + std::to_string(count) + (count == 1 ? " destination" : " destinations") +
           " under this edge";
  }
  // A Nothing pick gives an empty string.
  return {};
}

}  // namespace flowmap
