/*
 * Merges nearby destinations into groups for drawing at a given zoom. mergeLevel turns a pixel
 * radius and the view into a rung of a PlaceHierarchy, and placeHierarchy builds that hierarchy
 * from the destinations' positions and flows. mergePlaces cuts the hierarchy at a rung and makes a
 * new data set whose destinations are the groups. With it come the members each group stands for
 * and, when the places were projected, the groups' file positions.
 */
#include "scene/place_merge.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "scene/open_map.h"

namespace flowmap {

int mergeLevel(const ViewState& view, float radius) {
  // Zoom 1 shows the span across the picture's shorter side.
  const int side = std::max(1, std::min(view.viewWidth, view.viewHeight));
  // The value handed over is radius × zoom / side: a 24-pixel radius at zoom 2 in an 800 × 600
  // view gives 24 × 2 / 600 = 0.08.
  return PlaceHierarchy::levelFor(static_cast<double>(radius) * static_cast<double>(view.zoom) /
                                  static_cast<double>(side));
}

std::shared_ptr<const PlaceHierarchy> placeHierarchy(const LaidOutMap& places, float scaleX,
                                                     float scaleY) {
  // Positions and flows follow the order of destinations(), and mergePlaces reads groupsAt's
  // result by the same index.
  const std::vector<FlowNode*> destinations = places.data.destinations();
  std::vector<Vec2> positions;
  std::vector<float> flows;
  positions.reserve(destinations.size());
  flows.reserve(destinations.size());
  for (const FlowNode* node : destinations) {
    positions.push_back(node->position);
    flows.push_back(node->flow);
  }
  // The extent passed is the longer side of the data's bounding box.
  const Vec2 low = places.data.minCorner(), high = places.data.maxCorner();
  return std::make_shared<const PlaceHierarchy>(positions, flows, scaleX, scaleY,
                                                std::max(high.x - low.x, high.y - low.y));
}

std::string groupName(const std::string& largest, std::size_t others) {
  // A place alone keeps its own name; a largest member "A" with 3 others gives "A + 3".
  if (others == 0) return largest;
  return largest + " + " + std::to_string(others);
}

namespace {

// The flow-weighted centre of the points, or their plain centre when no weight is above 0.
Vec2 weightedCentre(const std::vector<Vec2>& points, const std::vector<float>& flows) {
  double w = 0.0, wx = 0.0, wy = 0.0, x = 0.0, y = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A flow of 0 or less gives no weight. Example: points at x 0 and 10 with flows 3 and 1 give a
    // centre at 2.5.
    const double weight = flows[i] > 0.0f ? static_cast<double>(flows[i]) : 0.0;
    w += weight;
    wx += weight * static_cast<double>(points[i].x);
    wy += weight * static_cast<double>(points[i].y);
    x += static_cast<double>(points[i].x);
    y += static_cast<double>(points[i].y);
  }
  const auto n = static_cast<double>(points.size());
  if (w > 0.0) return {static_cast<float>(wx / w), static_cast<float>(wy / w)};
  // No positive weight at all: the plain mean of the points.
  return {static_cast<float>(x / n), static_cast<float>(y / n)};
}

}  // namespace

MergedPlaces mergePlaces(const LaidOutMap& places, const PlaceHierarchy& hierarchy, int level) {
  const std::vector<FlowNode*> destinations = places.data.destinations();
  std::uint32_t count = 0;
  // group[i] is destination i's group at this level and count the number of groups. Every group
  // must have at least one member, since members.front() is read below.
  const std::vector<std::uint32_t> group = hierarchy.groupsAt(level, count);
  MergedPlaces merged;
  merged.members.resize(count);
  std::vector<std::vector<std::size_t>> indices(count);
  for (std::size_t i = 0; i < destinations.size(); ++i) indices[group[i]].push_back(i);

  const bool projected = !places.filePositions.empty();
  // Entry 0 of filePositions comes ahead of the destinations and is carried over unchanged. For
  // this reason destination i is read at i + 1, both here and in placeLine.
  if (projected) merged.filePositions.push_back(places.filePositions[0]);
  std::vector<PlaceRecord> records;
  records.reserve(count);
  std::vector<Vec2> points, filePoints;
  std::vector<float> flows;
  for (std::uint32_t g = 0; g < count; ++g) {
    std::vector<std::size_t>& members = indices[g];
    // Largest first; among equal flows, file order.
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return destinations[a]->flow > destinations[b]->flow;
    });
    const FlowNode* largest = destinations[members.front()];
    // A group starts as its largest member; only groups of two or more get a new centre and a
    // summed flow below.
    PlaceRecord record{groupName(largest->name, members.size() - 1), largest->position,
                       largest->flow, places.data.placeLine(members.front() + 1)};
    Vec2 filePosition = projected ? places.filePositions[members.front() + 1] : Vec2{};
    if (members.size() > 1) {
      points.clear();
      filePoints.clear();
      flows.clear();
      double flow = 0.0;
      for (const std::size_t i : members) {
        points.push_back(destinations[i]->position);
        flows.push_back(destinations[i]->flow);
        if (projected) filePoints.push_back(places.filePositions[i + 1]);
        // Summed in double, then stored back as float.
        flow += static_cast<double>(destinations[i]->flow);
      }
      record.position = weightedCentre(points, flows);
      record.flow = static_cast<float>(flow);
      if (projected) {
        // Where the group is drawn, in the file's longitude and latitude; the members' own
        // centre where the projection has no way back.
        std::array<double, 1> x{static_cast<double>(record.position.x)};
        std::array<double, 1> y{static_cast<double>(record.position.y)};
        // inverse works in place on the one-element arrays, turning the plane position back into
        // longitude and latitude.
        const bool back = places.projection->inverse(x, y);
        filePosition = back && std::isfinite(x[0]) && std::isfinite(y[0])
                           ? Vec2{static_cast<float>(x[0]), static_cast<float>(y[0])}
                           : weightedCentre(filePoints, flows);
      }
    }
    if (projected) merged.filePositions.push_back(filePosition);
    records.push_back(std::move(record));
    merged.members[g].reserve(members.size());
    for (const std::size_t i : members) merged.members[g].push_back(destinations[i]);
  }
  // Records are in group order, and the index pairs the g-th destination of the new data with
  // members[g].
  merged.data = places.data.withDestinations(records);
  const std::vector<FlowNode*> drawn = merged.data.destinations();
  merged.index.reserve(drawn.size());
  for (std::uint32_t g = 0; g < drawn.size(); ++g) merged.index.emplace(drawn[g], g);
  return merged;
}

}  // namespace flowmap
