// Cutting basemap geometry where the map ends: against GEOS (through OGR) as the literal
// reference for polygons, and by what a cut must keep for lines and for the orthographic cap.
#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "geo/basemap_cut.h"

namespace flowmap::geo {
namespace {

double ringArea(const GeoPath& ring) {
  double sum = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[(i + 1) % ring.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2.0;
}

// The area the even-odd rule fills, for rings that each wind at most once round any point
// and holes inside their ring: the outer ring's area less the holes'.
double filledArea(const GeoPolygon& polygon) {
  double area = std::fabs(ringArea(polygon.rings.front()));
  for (std::size_t i = 1; i < polygon.rings.size(); ++i)
    area -= std::fabs(ringArea(polygon.rings[i]));
  return area;
}

OGRPolygon ogrPolygon(const GeoPolygon& polygon) {
  OGRPolygon out;
  for (const GeoPath& ring : polygon.rings) {
    OGRLinearRing r;
    for (const GeoPoint& p : ring) r.addPoint(p.x, p.y);
    r.addPoint(ring.front().x, ring.front().y);
    out.addRing(&r);
  }
  return out;
}

// The area of polygon (longitudes already continuous) within [west, west + 360) and ±limit.
double referenceArea(const GeoPolygon& polygon, double west, double limit) {
  OGRLinearRing box;
  box.addPoint(west, -limit);
  box.addPoint(west + 360.0, -limit);
  box.addPoint(west + 360.0, limit);
  box.addPoint(west, limit);
  box.addPoint(west, -limit);
  OGRPolygon strip;
  strip.addRing(&box);
  const OGRPolygon ogr = ogrPolygon(polygon);
  std::unique_ptr<OGRGeometry> piece(ogr.Intersection(&strip));
  if (!piece || piece->IsEmpty()) return 0.0;
  if (wkbFlatten(piece->getGeometryType()) == wkbPolygon) return piece->toPolygon()->get_Area();
  return piece->toGeometryCollection()->get_Area();
}

// A star round (cx, cy), flattened to stay off the poles: simple, with spikes that cross the
// cuts back and forth, and no step of 180 degrees or more; with a hole at its middle when
// asked.
GeoPolygon star(std::mt19937& rng, double cx, double cy, double radius, int points, bool hole) {
  std::uniform_real_distribution<double> noise(0.9, 1.1), phase(0.0, 6.0);
  const double spikes = 3 + static_cast<int>(rng() % 7), turn = phase(rng);
  GeoPolygon polygon{{{}}};
  for (int i = 0; i < points; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / points;
    const double d = radius * (0.6 + 0.4 * std::sin(spikes * angle + turn)) * noise(rng);
    polygon.rings[0].push_back({cx + d * std::cos(angle), cy + 0.18 * d * std::sin(angle)});
  }
  if (hole) {
    polygon.rings.emplace_back();
    for (int i = 0; i < 16; ++i) {
      const double angle = -2.0 * std::numbers::pi * i / 16;
      polygon.rings[1].push_back({cx + 3.0 * std::cos(angle), cy + std::sin(angle)});
    }
  }
  return polygon;
}

TEST(StripCutterTest, PiecesFillWhatGeosCutsStripByStrip) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> centre(-180.0, 180.0), latitude(-40.0, 40.0);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const double mapCentre = trial % 4 == 0 ? 0.0 : centre(rng);
    const double limit = trial % 3 == 0 ? 85.0511 : 90.0;
    // Up to 250 degrees of longitude either side: across one or two cuts.
    // Its longitudes are continuous already, so the cutter sees it as GEOS does.
    const GeoPolygon polygon = star(rng, centre(rng), latitude(rng),
                                    50.0 + 200.0 * (trial % 5) / 4.0, 200 + trial, trial % 2 == 0);
    const double west = mapCentre - 180.0;
    std::vector<GeoPolygon> pieces;
    StripCutter(mapCentre, limit).cutPolygon(polygon, pieces);

    double expected = 0.0;
    for (int k = -2; k <= 2; ++k) expected += referenceArea(polygon, west + 360.0 * k, limit);
    double got = 0.0;
    for (const GeoPolygon& piece : pieces) {
      for (const GeoPath& ring : piece.rings) {
        for (const GeoPoint& p : ring) {
          ASSERT_GE(p.x, west);
          ASSERT_LE(p.x, west + 360.0);
          ASSERT_LE(std::fabs(p.y), limit);
        }
      }
      got += filledArea(piece);
    }
    EXPECT_NEAR(got, expected, 1e-6 * expected);
    // Each piece is one strip's: the whole polygon is never kept in one piece across a cut.
    double minX = INFINITY, maxX = -INFINITY;
    for (const GeoPoint& p : polygon.rings[0])
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    const bool crosses = std::floor((minX - west) / 360.0) != std::floor((maxX - west) / 360.0);
    EXPECT_EQ(pieces.size() > 1, crosses);
  }
}

TEST(StripCutterTest, BandsAndPolarCapsKeepTheirArea) {
  struct Case {
    const char* name;
    GeoPath ring;
    double area;
  };
  const Case cases[] = {
      // Written from -180 to 180: the edge runs round the globe, it is no step across the
      // date line.
      {"band round the globe", {{-180, -10}, {180, -10}, {180, 10}, {-180, 10}}, 360.0 * 20.0},
      // The same crossing written with points on both sides of the date line.
      {"box across the date line",
       {{170, -10},
        {180, -10},
        {-180, -10},
        {-170, -10},
        {-170, 10},
        {-180, 10},
        {180, 10},
        {170, 10}},
       20.0 * 20.0},
      // Round the pole without an edge along it: closed through the pole.
      {"cap round the north pole", {{-180, 80}, {-90, 80}, {0, 80}, {90, 80}}, 360.0 * 10.0},
      {"cap round the south pole", {{0, -70}, {-90, -70}, {180, -70}, {90, -70}}, 360.0 * 20.0},
  };
  for (const Case& c : cases) {
    for (const double centre : {0.0, 45.34, -100.0, 180.0}) {
      SCOPED_TRACE(std::string(c.name) + " centred on " + std::to_string(centre));
      std::vector<GeoPolygon> pieces;
      StripCutter(centre, 90.0).cutPolygon(GeoPolygon{{c.ring}}, pieces);
      double area = 0.0;
      for (const GeoPolygon& piece : pieces) area += filledArea(piece);
      EXPECT_NEAR(area, c.area, 1e-6 * c.area);
    }
  }
}

// A satellite ground track: 100 turns round the globe eastwards, 60,000 points.
GeoPath groundTrack(int points, double turns) {
  GeoPath track;
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / points;
    track.push_back({std::remainder(t * turns * 360.0, 360.0),
                     51.6 * std::sin(2.0 * std::numbers::pi * t * turns * 1.07)});
  }
  return track;
}

TEST(StripCutterTest, ALineRoundTheGlobeManyTimesIsCutOnceAtEachCrossing) {
  const GeoPath track = groundTrack(60'000, 100.0);
  for (const double centre : {0.0, 45.34}) {
    SCOPED_TRACE(centre);
    std::vector<GeoPath> pieces;
    StripCutter(centre, 90.0).cutLine(track, pieces);
    // Every turn crosses the cut once: 100 crossings, 101 pieces, give or take the ends.
    EXPECT_GE(pieces.size(), 100u);
    EXPECT_LE(pieces.size(), 102u);
    double length = 0.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      for (std::size_t j = 0; j < pieces[i].size(); ++j) {
        ASSERT_GE(pieces[i][j].x, centre - 180.0);
        ASSERT_LE(pieces[i][j].x, centre + 180.0);
        if (j > 0) length += std::fabs(pieces[i][j].x - pieces[i][j - 1].x);
      }
      // Where one piece leaves the map, the next comes in on the other side at the same
      // latitude.
      if (i > 0) {
        EXPECT_EQ(pieces[i - 1].back().x, centre + 180.0);
        EXPECT_EQ(pieces[i].front().x, centre - 180.0);
        EXPECT_DOUBLE_EQ(pieces[i - 1].back().y, pieces[i].front().y);
      }
    }
    // Nothing is lost: the pieces run the whole way round, 100 turns.
    EXPECT_NEAR(length, 100.0 * 360.0, 360.0);
  }
}

TEST(StripCutterTest, LinesStopAtTheLatitudeLimit) {
  std::vector<GeoPath> pieces;
  StripCutter(0.0, 80.0).cutLine({{0, 70}, {10, 90}, {20, 70}}, pieces);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_DOUBLE_EQ(pieces[0].back().y, 80.0);
  EXPECT_DOUBLE_EQ(pieces[0].back().x, 5.0);
  EXPECT_DOUBLE_EQ(pieces[1].front().x, 15.0);
}

// The orthographic plane of a unit sphere centred on (lon0, lat0): x east, y north; the far
// side folds onto the near one.
struct Ortho {
  double lon0, lat0;
  GeoPoint forward(GeoPoint p) const {
    const double k = std::numbers::pi / 180.0;
    const double l = (p.x - lon0) * k, f = p.y * k, f0 = lat0 * k;
    return {std::cos(f) * std::sin(l),
            std::cos(f0) * std::sin(f) - std::sin(f0) * std::cos(f) * std::cos(l)};
  }
  // The point of the near hemisphere at (x, y) of the disc.
  GeoPoint inverse(GeoPoint q) const {
    const double k = std::numbers::pi / 180.0;
    const double f0 = lat0 * k;
    const double z = std::sqrt(std::max(0.0, 1.0 - q.x * q.x - q.y * q.y));
    const double lat = std::asin(z * std::sin(f0) + q.y * std::cos(f0));
    const double lon = lon0 * k + std::atan2(q.x, z * std::cos(f0) - q.y * std::sin(f0));
    return {lon / k, lat / k};
  }
};

bool insideEvenOdd(const std::vector<GeoPath>& rings, GeoPoint p) {
  bool inside = false;
  for (const GeoPath& ring : rings) {
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const GeoPoint a = ring[i], b = ring[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
        inside = !inside;
      }
    }
  }
  return inside;
}

TEST(CapClipperTest, APolygonBeyondTheHorizonIsClippedToWhatShows) {
  // A country-sized box reaching beyond the horizon, a ring round the pole, and a box across
  // the date line, each seen from three centres; the clipped rings, drawn in the disc, fill
  // exactly the visible part of the polygon (checked on a grid of the disc).
  const std::vector<GeoPolygon> polygons = {
      {{{{60, 40}, {140, 40}, {140, 75}, {60, 75}}}},
      {{{{-180, 70}, {-90, 70}, {0, 70}, {90, 70}}}},
      {{{{150, -50}, {-150, -50}, {-150, 10}, {150, 10}}}},
  };
  const Ortho views[] = {{45.0, 10.0}, {-100.0, 40.0}, {170.0, -30.0}};
  for (const Ortho& view : views) {
    const CapClipper clipper(view.lon0, view.lat0, 90.0 - 1e-6);
    for (std::size_t n = 0; n < polygons.size(); ++n) {
      SCOPED_TRACE("polygon " + std::to_string(n) + " from " + std::to_string(view.lon0));
      std::vector<GeoPolygon> clipped;
      clipper.clipPolygon(polygons[n], clipped);
      std::vector<GeoPath> disc;
      for (const GeoPolygon& piece : clipped) {
        for (const GeoPath& ring : piece.rings) {
          GeoPath projected;
          for (const GeoPoint& p : ring) {
            const GeoPoint q = view.forward(p);
            ASSERT_LE(q.x * q.x + q.y * q.y, 1.0 + 1e-9);
            projected.push_back(q);
          }
          disc.push_back(projected);
        }
      }
      GeoPolygon unwrapped = polygons[n];
      unwrapRing(unwrapped.rings[0]);
      int wrong = 0, filled = 0;
      for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 200; ++j) {
          const GeoPoint q{-1.0 + (i + 0.5) / 100.0, -1.0 + (j + 0.5) / 100.0};
          if (q.x * q.x + q.y * q.y >= 0.999) continue;
          GeoPoint p = view.inverse(q);
          // The polygon's own longitudes, a turn either way.
          bool inside = false;
          for (const double turn : {-360.0, 0.0, 360.0}) {
            inside = inside || insideEvenOdd(unwrapped.rings, {p.x + turn, p.y});
          }
          filled += inside ? 1 : 0;
          if (inside != insideEvenOdd(disc, q)) ++wrong;
        }
      }
      // Only cells the outline passes through may differ.
      EXPECT_LE(wrong, 60) << "of " << filled << " cells filled";
    }
  }
}

TEST(CapClipperTest, LinesKeepTheirVisibleStretches) {
  const CapClipper clipper(0.0, 0.0, 90.0 - 1e-6);
  std::vector<GeoPath> pieces;
  // Along the equator from the far side through the near one and back.
  clipper.clipLine({{-170, 0}, {-45, 0}, {45, 0}, {170, 0}}, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NEAR(pieces[0].front().x, -90.0, 1e-5);
  EXPECT_NEAR(pieces[0].back().x, 90.0, 1e-5);
  pieces.clear();
  clipper.clipLine({{120, 10}, {170, 20}}, pieces);
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace flowmap::geo
