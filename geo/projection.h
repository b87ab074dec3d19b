#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/plane_projection.h"

namespace flowmap::geo {

// The projections offered by name, or any coordinate system that PROJ knows.
struct ProjectionChoice {
  enum class Kind { None, EqualEarth, AlbersUs, WebMercator, Custom };
  Kind kind = Kind::None;
  std::string crs;  // Custom only: a PROJ string, an EPSG code ("EPSG:3035") or WKT

  friend bool operator==(const ProjectionChoice&, const ProjectionChoice&) = default;
};

// "none", "equal-earth", "albers-us", "web-mercator", or anything else as a coordinate
// system; nothing, with a message in error, when PROJ does not know it.
std::optional<ProjectionChoice> parseProjection(std::string_view text, std::string& error);

// The name parseProjection takes for choice.
std::string projectionName(const ProjectionChoice& choice);

// Plane coordinates are in units of this many metres, about a degree of longitude at the
// equator, so that boxes, stroke widths and the view's scales mean for a projected map what
// they mean for one in longitude and latitude.
inline constexpr double planeUnitMetres = 111319.49079327357;

// The plane of one map: from WGS 84 longitude/latitude (degrees, x then y) to the projected
// coordinates in plane units, and back, through OGR coordinate transformations.
class GeoProjection final : public PlaneProjection {
 public:
  ~GeoProjection() override;

  std::optional<ProjectionFailure> forward(std::span<double> x, std::span<double> y) const override;
  bool inverse(std::span<double> x, std::span<double> y) const override;
  std::string definition() const override;

  // The meridian at the middle of the plane; the plane's map ends at its opposite, where
  // geometry must be cut.
  double centralMeridian() const;
  // The largest latitude (either hemisphere) the plane can show.
  double latitudeLimit() const;
  // The part of the globe the plane shows when that is a cap round a centre (degrees): the
  // orthographic projection's near hemisphere. Nothing when the plane shows the whole globe
  // (or a part of another shape).
  struct Cap {
    double longitude, latitude, radius;
  };
  std::optional<Cap> visibleCap() const;
  // The projected coordinate system, as WKT.
  std::string targetWkt() const;
  // Longitude/latitude to the plane without forward's range checks, for geometry that has
  // been cut where the plane's map ends (its longitudes then run from centralMeridian() - 180
  // to centralMeridian() + 180). success gets 1 for each point that was projected.
  void projectGeometry(std::span<double> x, std::span<double> y, std::vector<int>& success) const;

  struct Impl;
  explicit GeoProjection(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The plane for choice; world projections are centred on sourceLongitude (a longitude outside
// -180 to 180 centres on 0, and the position itself is refused by forward). Null, with a
// message in error, when the coordinate system cannot be made; also null for Kind::None.
std::shared_ptr<const GeoProjection> makeProjection(const ProjectionChoice& choice,
                                                    double sourceLongitude, std::string& error);

// What openMap takes: the projection of each map made from its source. Empty for Kind::None,
// which leaves the file's numbers as they are.
ProjectionFactory projectionFactory(const ProjectionChoice& choice);

}  // namespace flowmap::geo
