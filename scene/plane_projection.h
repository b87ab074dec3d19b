#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tree/vec2.h"

namespace flowmap {

// Why a position has no place in the plane: its index among the positions handed over and
// what is wrong with it.
struct ProjectionFailure {
  std::size_t index = 0;
  std::string message;
};

// A map projection fixed for one map: from longitude and latitude in degrees to the plane the
// layout works in, and back. Implemented by a geography library; this interface keeps the
// scene and the writers free of it. Not for use from two threads at once.
class PlaneProjection {
 public:
  virtual ~PlaneProjection() = default;

  // Longitude/latitude (x, y) to the plane, in place; on failure the first position that
  // cannot be projected, and the values are unspecified.
  virtual std::optional<ProjectionFailure> forward(std::span<double> x,
                                                   std::span<double> y) const = 0;
  // The plane back to longitude/latitude, in place; false when a point has none.
  virtual bool inverse(std::span<double> x, std::span<double> y) const = 0;
  // The coordinate system of the plane as a PROJ string (or WKT where PROJ has no string).
  virtual std::string definition() const = 0;
};

// Makes the projection for one map from its source's position (a world projection is centred
// on the source's longitude); null with a message in error when it cannot be made.
using ProjectionFactory =
    std::function<std::shared_ptr<const PlaneProjection>(Vec2 source, std::string& error)>;

}  // namespace flowmap
