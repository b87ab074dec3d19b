// Basemaps: reading any OGR file, cutting at the antimeridian, projecting, and clear errors.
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

}  // namespace
}  // namespace flowmap::geo
