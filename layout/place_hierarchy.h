#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tree/vec2.h"

namespace flowmap {

// Nested groups of places for drawing a dense map at any zoom: one ladder of merge radii, each
// a factor of the square root of two above the one below, and at every rung groups that are
// unions of the groups of the rung below. Cutting it at the rung of a zoom gives that zoom's
// groups, so zooming in only splits groups, zooming out only merges them, and panning changes
// nothing.
//
// Distances are measured as the picture measures them: in the plane the layout runs in, x
// divided by the view's horizontal scale and y by its vertical one, over the span (the larger
// side of the map's extents, which zoom 1 shows across the picture's shorter side). A radius of
// r pixels at zoom z in a picture whose shorter side has s pixels is then r * z / s.
//
// A group stands at the flow-weighted centre of its members (the plain centre when none has a
// flow above 0). At every rung the groups' centres lie at least the rung's radius apart: a
// group takes in the nearest other group closer than the radius until none is, in turn by the
// flow of the place each started from, largest first, so groups form round heavy places.
class PlaceHierarchy {
 public:
  // The rungs span radii from 2^-20 (below what a float position tells apart) to 4 spans
  // (more than a whole map's diagonal at any scales the view allows).
  static constexpr int kLowestLevel = -40;
  static constexpr int kHighestLevel = 4;

  PlaceHierarchy() = default;
  // positions and flows: one per place, in the data set's order. scaleX and scaleY are the
  // view's; span the larger side of the map's extents (a span of 0 counts as 1).
  PlaceHierarchy(std::span<const Vec2> positions, std::span<const float> flows, float scaleX,
                 float scaleY, float span);

  // The rung whose radius is nearest radius (in spans) on a logarithmic scale, so within a
  // factor of 2^(1/4) of it; the lowest or highest rung beyond the ladder.
  static int levelFor(double radius);
  // A rung's radius in spans: 2^(level / 2).
  static double levelRadius(int level);

  // Each place's group at level, the groups numbered from 0 in the order of their first
  // member; count receives how many groups there are.
  std::vector<std::uint32_t> groupsAt(int level, std::uint32_t& count) const;

  std::size_t placeCount() const { return placeCount_; }
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  float span() const { return span_; }

 private:
  // up_[i][g]: the group at rung kLowestLevel + i that holds group g of the rung below (the
  // places themselves below the lowest rung). Empty: nothing merged at that rung.
  std::vector<std::vector<std::uint32_t>> up_;
  std::size_t placeCount_ = 0;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float span_ = 1.0f;
};

}  // namespace flowmap
