#pragma once

#include <vector>

namespace flowmap::geo {

// Basemap geometry in longitude/latitude (degrees, x then y), before it is projected.
struct GeoPoint {
  double x, y;
};
using GeoPath = std::vector<GeoPoint>;
// Rings are kept without their closing point; the first is the outer ring.
struct GeoPolygon {
  std::vector<GeoPath> rings;
};

// Makes a path continuous in longitude: each step is taken the short way round (no step of
// more than 180 degrees). A ring that then goes round a pole is closed through that pole (the
// one on the side of its mean latitude), as a map drawn in longitude/latitude closes it. A path
// that would collapse to no width (a band round the globe written from -180 to 180) is taken
// as it stands instead. Expects longitudes within a few turns of 0.
void unwrapRing(GeoPath& ring);
void unwrapLine(GeoPath& line);

// Cuts longitude/latitude geometry where a map centred on a meridian ends: into the strips
// from centre - 180 to centre + 180 plus whole turns, moving every piece into the middle
// strip, and (for maps that cannot show the poles) between ±latitudeLimit. Costs time in
// proportion to the points plus the pieces made: a line round the globe many times is cut
// turn by turn in one pass.
class StripCutter {
 public:
  StripCutter(double centre, double latitudeLimit);

  // Each piece of the polygon is one polygon of out. A piece's rings may run along the cut
  // and back (no area there): drawn with the even-odd rule they fill exactly the cut piece.
  // Edges along a cut get points every degree, so a projection can bend them.
  void cutPolygon(GeoPolygon polygon, std::vector<GeoPolygon>& out) const;
  void cutLine(GeoPath line, std::vector<GeoPath>& out) const;

  // Points on the strip's edges moved a hair inside, so a projection that wraps longitudes
  // puts each on its own side of the map.
  void keepInside(GeoPath& path) const;

 private:
  double west_;  // the middle strip's west edge, centre - 180
  double limit_;
};

// The part of the globe within radius degrees of a centre: what an azimuthal projection such
// as the orthographic shows. Clipping to it keeps what can be shown; a ring's stretch beyond
// it runs along the edge instead, so polygons are cut, not dropped.
class CapClipper {
 public:
  CapClipper(double longitude, double latitude, double radius);

  // The visible part of each ring (none when it has none); rings are unwrapped first.
  void clipPolygon(GeoPolygon polygon, std::vector<GeoPolygon>& out) const;
  void clipLine(GeoPath line, std::vector<GeoPath>& out) const;

 private:
  struct Vec3 {
    double x, y, z;
  };
  static Vec3 unit(const GeoPoint& p);
  bool visible(const GeoPoint& p) const;
  GeoPoint crossing(GeoPoint inside, GeoPoint outside) const;
  // The direction of p seen from the centre; false where it has none (the centre and its
  // antipode).
  bool azimuth(const GeoPoint& p, double& angle) const;
  GeoPoint edgePoint(double angle) const;
  GeoPath clipRing(const GeoPath& ring) const;

  Vec3 centre_, east_, north_;
  double cosRadius_, sinRadius_;
};

}  // namespace flowmap::geo
