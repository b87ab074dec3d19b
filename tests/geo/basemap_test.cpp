// Basemaps: reading any OGR file, cutting at the antimeridian, projecting, and clear errors.
#include <cpl_vsi.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "geo/basemap.h"
#include "geo/projection.h"

namespace flowmap::geo {
namespace {

const std::string kFixtures = FLOWMAP_GEO_FIXTURE_DIR;
const std::string kBasemaps = FLOWMAP_BASEMAP_DIR;

std::shared_ptr<const GeoProjection> projection(const char* name, double centre) {
  std::string error;
  auto made = makeProjection(*parseProjection(name, error), centre, error);
  EXPECT_TRUE(made) << error;
  return made;
}

BasemapLayer read(const BasemapSource& source, const PlaneProjection* plane) {
  std::string error;
  auto layer = readBasemap(source, plane, error);
  EXPECT_TRUE(layer) << error;
  return layer ? *layer : BasemapLayer{};
}

// The longest step in x along any ring of the land or any border: a piece drawn across the
// map shows as a step about as wide as the map.
float longestStep(const BasemapLayer& layer) {
  float longest = 0.0f;
  const auto walk = [&](const std::vector<Vec2>& points, bool closed) {
    for (std::size_t i = 1; i < points.size() + (closed ? 1 : 0); ++i) {
      longest = std::max(longest, std::fabs(points[i % points.size()].x - points[i - 1].x));
    }
  };
  for (const auto& polygon : layer.land) {
    for (const auto& ring : polygon) walk(ring, true);
  }
  for (const auto& line : layer.borders) walk(line, false);
  return longest;
}

struct Extent {
  float minX = INFINITY, maxX = -INFINITY;
};
Extent extentOf(const BasemapLayer::Polygon& polygon) {
  Extent e;
  for (const Vec2 p : polygon.front()) {
    e.minX = std::min(e.minX, p.x);
    e.maxX = std::max(e.maxX, p.x);
  }
  return e;
}

TEST(BasemapTest, APolygonAcrossTheAntimeridianIsCutWhereTheMapEnds) {
  const BasemapSource source{kFixtures + "/antimeridian.geojson", {}, false};
  // Drawn as it is, and in Equal Earth centred on Greenwich: cut at ±180 into two pieces.
  const auto centred = projection("equal-earth", 0.0);
  for (const PlaneProjection* plane : {static_cast<const PlaneProjection*>(nullptr),
                                       static_cast<const PlaneProjection*>(centred.get())}) {
    const BasemapLayer layer = read(source, plane);
    ASSERT_EQ(layer.land.size(), 2u);
    const Extent east =
        extentOf(layer.land[0]).minX > 0 ? extentOf(layer.land[0]) : extentOf(layer.land[1]);
    const Extent west =
        extentOf(layer.land[0]).minX > 0 ? extentOf(layer.land[1]) : extentOf(layer.land[0]);
    EXPECT_GT(east.minX, 100.0f);
    EXPECT_LT(west.maxX, -100.0f);
    // 20 degrees of longitude at most per step, in either plane; no step across the map.
    EXPECT_LT(longestStep(layer), 25.0f);
    // The outline and the line are cut too: each into pieces on the two sides.
    EXPECT_GE(layer.borders.size(), 4u);
  }
  // Centred on the date line, the polygon lies in the middle of the map, in one piece.
  const auto dateLine = projection("equal-earth", 180.0);
  const BasemapLayer whole = read(source, dateLine.get());
  ASSERT_EQ(whole.land.size(), 1u);
  const Extent e = extentOf(whole.land[0]);
  EXPECT_LT(e.minX, 0.0f);
  EXPECT_GT(e.maxX, 0.0f);
  EXPECT_LT(e.maxX - e.minX, 25.0f);
}

TEST(BasemapTest, TheWorldInAWorldProjectionHasNoEdgeAcrossTheMap) {
  std::string error;
  const auto world = resolveBasemap("world-110m", error, kBasemaps);
  ASSERT_TRUE(world) << error;
  // Centred on Somalia, the map ends at 134 W, through Canada, the US and Antarctica.
  const auto somalia = projection("equal-earth", 45.34);
  const BasemapLayer layer = read(*world, somalia.get());
  EXPECT_GT(layer.land.size(), 250u);
  float longestBorder = 0.0f;
  for (const auto& line : layer.borders) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      longestBorder = std::max(longestBorder, std::fabs(line[i].x - line[i - 1].x));
    }
  }
  // The 110m world's longest real coast step is some 10 degrees; the map is 300 units wide.
  EXPECT_LT(longestBorder, 30.0f);
  // Web Mercator cannot show the poles: Antarctica is cut at 85 degrees, not lost.
  const auto mercator = projection("web-mercator", 0.0);
  const BasemapLayer square = read(*world, mercator.get());
  float lowest = 0.0f;
  for (const auto& polygon : square.land) {
    for (const Vec2 p : polygon.front()) lowest = std::min(lowest, p.y);
  }
  EXPECT_LT(lowest, -150.0f);  // the south edge of the square, about -180 units
  EXPECT_GT(lowest, -181.0f);
}

TEST(BasemapTest, NoBorderRunsAlongTheEdgeWhereAntarcticaIsClosed) {
  // Natural Earth closes Antarctica along -89.999, a hair short of the pole: the map's own
  // frame there is no border, and drawn it would be a line across the bottom of the map.
  for (const char* name : {"world", "world-110m"}) {
    SCOPED_TRACE(name);
    std::string error;
    const auto world = resolveBasemap(name, error, kBasemaps);
    ASSERT_TRUE(world) << error;
    const BasemapLayer layer = read(*world, nullptr);
    float lowestBorder = 0.0f;
    for (const auto& line : layer.borders) {
      for (const Vec2 p : line) lowestBorder = std::min(lowestBorder, p.y);
    }
    EXPECT_GT(lowestBorder, -89.99f);
    float lowestLand = 0.0f;
    for (const auto& polygon : layer.land) {
      for (const Vec2 p : polygon.front()) lowestLand = std::min(lowestLand, p.y);
    }
    EXPECT_LT(lowestLand, -85.0f) << "Antarctica itself is still there";
  }
}

TEST(BasemapTest, AShapefileMadeFromTheBundledWorldWorksAsABasemap) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("flowmap_basemap_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string shapefile = (directory / "countries.shp").string();
  {
    // What ogr2ogr -f "ESRI Shapefile" countries.shp countries-110m.json countries does.
    GDALAllRegister();
    GDALDatasetH in = GDALOpenEx((kBasemaps + "/countries-110m.json").c_str(), GDAL_OF_VECTOR,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(in, nullptr);
    char* arguments[] = {const_cast<char*>("-f"),        const_cast<char*>("ESRI Shapefile"),
                         const_cast<char*>("-nlt"),      const_cast<char*>("MULTIPOLYGON"),
                         const_cast<char*>("countries"), nullptr};
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(arguments, nullptr);
    int failed = 0;
    GDALDatasetH out = GDALVectorTranslate(shapefile.c_str(), nullptr, 1, &in, options, &failed);
    GDALVectorTranslateOptionsFree(options);
    ASSERT_NE(out, nullptr);
    GDALClose(out);
    GDALClose(in);
  }
  std::string error;
  const auto bundled = resolveBasemap("world-110m", error, kBasemaps);
  const auto fromFile = resolveBasemap(shapefile, error, kBasemaps);
  ASSERT_TRUE(bundled && fromFile);
  EXPECT_FALSE(fromFile->lonLat);
  const auto somalia = projection("equal-earth", 45.34);
  const BasemapLayer a = read(*bundled, somalia.get());
  const BasemapLayer b = read(*fromFile, somalia.get());
  // The shapefile holds the same countries; its rings may be repaired or joined a little
  // differently on the way.
  EXPECT_NEAR(static_cast<double>(b.land.size()), static_cast<double>(a.land.size()), 5.0);
  EXPECT_NEAR(static_cast<double>(b.borders.size()), static_cast<double>(a.borders.size()), 10.0);
  EXPECT_LT(longestStep(b), 200.0f);
  std::filesystem::remove_all(directory);
}

TEST(BasemapTest, FilesThatCannotBeUsedGiveAnErrorNamingThem) {
  struct Case {
    std::string path;
    bool projected;
    const char* message;
  };
  const Case cases[] = {
      {kFixtures + "/broken_basemap.json", false, "cannot be read as a basemap"},
      {kFixtures + "/no_such_file.geojson", false, "cannot be read as a basemap"},
      {kFixtures + "/flows.csv", false, "holds no polygon or line that can be drawn"},
      {kFixtures + "/plane_square.csv", true,
       "has no coordinate system and its coordinates are not longitude and latitude"},
  };
  const auto plane = projection("equal-earth", 0.0);
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(
        readBasemap(BasemapSource{c.path, {}, false}, c.projected ? plane.get() : nullptr, error))
        << c.path;
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Without a projection, a basemap with no coordinate system is in the map's own units.
  const BasemapLayer square =
      read(BasemapSource{kFixtures + "/plane_square.csv", {}, false}, nullptr);
  ASSERT_EQ(square.land.size(), 1u);
  EXPECT_EQ(square.land[0][0][0].x, 1000.0f);

  std::string error;
  EXPECT_FALSE(resolveBasemap("world", error, kFixtures));
  EXPECT_NE(error.find("the bundled basemap 'world' is not installed"), std::string::npos);
}

// Twice the area the even-odd rule fills, for polygons whose rings wind at most once.
double landArea(const BasemapLayer& layer) {
  double area = 0.0;
  for (const auto& polygon : layer.land) {
    for (std::size_t r = 0; r < polygon.size(); ++r) {
      double ring = 0.0;
      const auto& points = polygon[r];
      for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2 a = points[i], b = points[(i + 1) % points.size()];
        ring += static_cast<double>(a.x) * static_cast<double>(b.y) -
                static_cast<double>(b.x) * static_cast<double>(a.y);
      }
      area += (r == 0 ? 1.0 : -1.0) * std::fabs(ring);
    }
  }
  return area;
}

TEST(BasemapTest, ABandRoundTheGlobeStaysABand) {
  const BasemapSource band{kFixtures + "/band.geojson", {}, false};
  // Drawn as it is: 360 by 20 degrees.
  const BasemapLayer plain = read(band, nullptr);
  EXPECT_NEAR(landArea(plain), 2.0 * 360.0 * 20.0, 1e-3);
  // Centred elsewhere it is cut where that map ends, and still runs from edge to edge.
  const auto somalia = projection("equal-earth", 45.34);
  const BasemapLayer projected = read(band, somalia.get());
  float west = 0.0f, east = 0.0f;
  for (const auto& polygon : projected.land) {
    for (const Vec2 p : polygon.front()) west = std::min(west, p.x), east = std::max(east, p.x);
  }
  EXPECT_LT(west, -150.0f);
  EXPECT_GT(east, 150.0f);
  EXPECT_GT(landArea(projected), 2.0 * 300.0 * 20.0);
  // Its two edges are borders; the map's own edge is none.
  EXPECT_GE(plain.borders.size(), 2u);
}

// Runs readBasemap on text kept in GDAL's memory files.
std::optional<BasemapLayer> readText(const std::string& name, const std::string& text,
                                     const PlaneProjection* plane, std::string& error) {
  const std::string path = "/vsimem/" + name;
  VSIFCloseL(VSIFileFromMemBuffer(path.c_str(),
                                  reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                                  static_cast<vsi_l_offset>(text.size()), FALSE));
  auto layer = readBasemap(BasemapSource{path, {}, false}, plane, error);
  VSIUnlink(path.c_str());
  return layer;
}

std::string lines(const std::string& coordinates) {
  return R"({"type":"FeatureCollection","features":[)"
         R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[5,5]]}},)"
         R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":)" +
         coordinates + "}}]}";
}

TEST(BasemapTest, CoordinatesAreCheckedBeforeAnyGeometryWork) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // empty: the basemap is read
  };
  const Case cases[] = {
      // Once took the unwrapping loop forever, or converted 1e297 to int.
      {"far.geojson", lines("[[0,0],[1e300,10]]"),
       "layer 'far', feature 1: longitude 1e+300 is beyond 540 degrees"},
      {"far2.geojson", lines("[[1e300,0],[1e300,10]]"), "feature 1: longitude 1e+300"},
      {"1e12.geojson", lines("[[0,0],[-1e12,10]]"), "longitude -1e+12 is beyond 540 degrees"},
      {"pole.geojson", lines("[[0,0],[10,95]]"), "latitude 95 is beyond the poles (-90 to 90)"},
      // Data that crosses the date line is often written a turn on.
      {"wrap.geojson", lines("[[170,0],[370,10],[-530,20]]"), ""},
      // In the map's own units (no coordinate system) the bound is the reader's.
      {"plane.csv", "WKT,name\n\"LINESTRING (0 0,2e18 5)\",x\n",
       "feature 1: the point (2e+18, 5) is beyond 1e18 in magnitude, where the map's plane ends"},
      {"plane_fine.csv", "WKT,name\n\"LINESTRING (0 0,9e17 5)\",x\n", ""},
  };
  const auto somalia = projection("equal-earth", 45.34);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const PlaneProjection* plane :
         {static_cast<const PlaneProjection*>(nullptr),
          static_cast<const PlaneProjection*>(c.text.starts_with("WKT") ? nullptr
                                                                        : somalia.get())}) {
      std::string error;
      const auto layer = readText(c.name, c.text, plane, error);
      if (*c.message == '\0') {
        EXPECT_TRUE(layer) << error;
        continue;
      }
      EXPECT_FALSE(layer);
      EXPECT_EQ(error.rfind(std::string("/vsimem/") + c.name + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

TEST(BasemapTest, AnOrthographicMapKeepsWhatIsOnItsSideOfTheGlobe) {
  std::string error;
  const auto world = resolveBasemap("world-110m", error, kBasemaps);
  ASSERT_TRUE(world) << error;
  struct View {
    double lon, lat;
  };
  // Over North America (Russia half beyond the horizon), over Africa, over Antarctica.
  for (const View view : {View{-100.0, 40.0}, View{30.0, 0.0}, View{0.0, -60.0}}) {
    SCOPED_TRACE(std::to_string(view.lon) + ", " + std::to_string(view.lat));
    const auto ortho = projection(("+proj=ortho +lon_0=" + std::to_string(view.lon) +
                                   " +lat_0=" + std::to_string(view.lat) + " +R=6371000")
                                      .c_str(),
                                  view.lon);
    const BasemapLayer layer = read(*world, ortho.get());
    // The globe's disc, in plane units of about a degree.
    const double radius = 6371000.0 / planeUnitMetres;
    double farthest = 0.0;
    for (const auto& polygon : layer.land) {
      for (const auto& ring : polygon) {
        for (const Vec2 p : ring)
          farthest = std::max(farthest, std::hypot(double{p.x}, double{p.y}));
      }
    }
    EXPECT_LE(farthest, radius * (1.0 + 1e-6));
    // Land that runs beyond the horizon is cut there, not dropped: it reaches the edge.
    EXPECT_GT(farthest, radius * 0.9999);
    // And about as much land shows as half the globe's: between a fifth and a half of the
    // disc (the Earth is 29% land).
    const double disc = 3.14159265 * radius * radius;
    EXPECT_GT(landArea(layer) / 2.0, 0.12 * disc);
    EXPECT_LT(landArea(layer) / 2.0, 0.5 * disc);
  }
}

}  // namespace
}  // namespace flowmap::geo
