// Projections: names, the plane's round trip, centring, the refusal of positions that are not
// longitude and latitude, and maps opened through a projection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "geo/projection.h"
#include "scene/open_map.h"

namespace flowmap::geo {
namespace {

using Kind = ProjectionChoice::Kind;

std::shared_ptr<const GeoProjection> make(const std::string& name, double centre) {
  std::string error;
  const auto choice = parseProjection(name, error);
  EXPECT_TRUE(choice) << error;
  if (!choice) return nullptr;
  auto projection = makeProjection(*choice, centre, error);
  EXPECT_TRUE(projection) << error;
  return projection;
}

TEST(ProjectionTest, NamesAndCoordinateSystems) {
  struct Case {
    const char* text;
    Kind kind;
  };
  const Case cases[] = {{"none", Kind::None},          {"equal-earth", Kind::EqualEarth},
                        {"albers-us", Kind::AlbersUs}, {"web-mercator", Kind::WebMercator},
                        {"EPSG:3035", Kind::Custom},   {"+proj=robin +lon_0=10", Kind::Custom}};
  for (const Case& c : cases) {
    std::string error;
    const auto choice = parseProjection(c.text, error);
    ASSERT_TRUE(choice) << c.text << ": " << error;
    EXPECT_EQ(choice->kind, c.kind) << c.text;
    EXPECT_EQ(projectionName(*choice), c.text);
  }
  std::string error;
  EXPECT_FALSE(parseProjection("equal-eart", error));
  EXPECT_NE(error.find("unknown projection or coordinate system 'equal-eart'"), std::string::npos)
      << error;
  EXPECT_EQ(projectionFactory(ProjectionChoice{}), nullptr);
}

TEST(ProjectionTest, RoundTripsAndCentresWorldProjectionsOnTheSource) {
  for (const char* name : {"equal-earth", "web-mercator", "albers-us", "EPSG:3035"}) {
    const auto projection = make(name, 45.34);
    ASSERT_TRUE(projection);
    std::vector<double> lon{45.34, -120.5, 179.9, -179.9, 0.0};
    std::vector<double> lat{2.04, 47.25, -33.0, 60.0, 0.0};
    std::vector<double> x = lon, y = lat;
    ASSERT_FALSE(projection->forward(x, y)) << name;
    // The plane is in units of about a degree at the equator, not in metres.
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_LT(std::fabs(x[i]), 400.0) << name;
    ASSERT_TRUE(projection->inverse(x, y)) << name;
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(x[i], lon[i], 1e-7) << name << " point " << i;
      EXPECT_NEAR(y[i], lat[i], 1e-7) << name << " point " << i;
    }
  }
  // Equal Earth and Web Mercator put the source in the middle, so places just east and just
  // west of its antipode land at the two edges of the map, not across it.
  for (const char* name : {"equal-earth", "web-mercator"}) {
    const auto projection = make(name, 45.34);
    std::vector<double> x{45.34, 45.34 + 179.0 - 360.0, 45.34 - 179.0};
    std::vector<double> y{0.0, 0.0, 0.0};
    ASSERT_FALSE(projection->forward(x, y));
    EXPECT_NEAR(x[0], 0.0, 1e-9) << name;
    EXPECT_GT(x[1], 150.0) << name;
    EXPECT_LT(x[2], -150.0) << name;
    EXPECT_NE(projection->definition().find("+lon_0=45.34"), std::string::npos)
        << projection->definition();
  }
}

TEST(ProjectionTest, RefusesPositionsThatAreNotLongitudeAndLatitude) {
  struct Case {
    const char* projection;
    double x, y;
    const char* message;
  };
  const Case cases[] = {
      {"equal-earth", 200.0, 10.0, "x 200 is not a longitude (-180 to 180)"},
      {"equal-earth", 10.0, -91.0, "y -91 is not a latitude (-90 to 90)"},
      {"albers-us", NAN, 0.0, "is not a longitude"},
      {"web-mercator", 10.0, 86.0,
       "latitude 86 is beyond the 85.05112878 degrees that web-mercator can show"},
  };
  for (const Case& c : cases) {
    const auto projection = make(c.projection, 0.0);
    std::vector<double> x{1.0, c.x}, y{1.0, c.y};
    const auto failure = projection->forward(x, y);
    ASSERT_TRUE(failure) << c.projection;
    EXPECT_EQ(failure->index, 1u);
    EXPECT_NE(failure->message.find(c.message), std::string::npos) << failure->message;
  }
}

OpenOptions projected(const char* name) {
  std::string error;
  return OpenOptions{SceneOptions{}, projectionFactory(*parseProjection(name, error))};
}

TEST(ProjectedMapTest, AnOutOfRangePositionNamesItsFileAndLine) {
  const std::string text = "# a map\nSource, 10, 20\nGood, 30, 40, 5\n\nBad, 190, 10, 3\n";
  const OpenedMap opened = openMapFromText(text, "bad.flm", projected("equal-earth"));
  ASSERT_TRUE(opened.error);
  EXPECT_FALSE(opened.map);
  EXPECT_EQ(opened.error->toString(),
            "bad.flm:5: x 190 is not a longitude (-180 to 180); the projection equal-earth needs "
            "longitude and latitude in degrees");
  // The same file opens as it is without a projection.
  EXPECT_FALSE(openMapFromText(text, "bad.flm", SceneOptions{}).error);
}

// Longitude and latitude as the reader holds them, source first.
std::vector<Vec2> filePositions(const std::string& path) {
  DataSet data;
  EXPECT_FALSE(data.load(path));
  std::vector<Vec2> positions{data.source()->position};
  for (const FlowNode* node : data.destinations()) positions.push_back(node->position);
  return positions;
}

// The places' Point coordinates of a GeoJSON text, in file order.
std::vector<std::pair<double, double>> placeCoordinates(const std::string& geojson) {
  std::vector<std::pair<double, double>> points;
  const std::string marker = "\"type\":\"Point\",\"coordinates\":[";
  for (std::size_t at = geojson.find(marker); at != std::string::npos;
       at = geojson.find(marker, at + 1)) {
    const char* start = geojson.c_str() + at + marker.size();
    char* end = nullptr;
    const double x = std::strtod(start, &end);
    const double y = std::strtod(end + 1, nullptr);
    points.emplace_back(x, y);
  }
  return points;
}

TEST(ProjectedMapTest, GeoJsonPlacesLandWhereTheFilePutThem) {
  struct Case {
    const char* map;
    const char* projection;
  };
  const Case cases[] = {{"world_refugees_from_SOM_2009.flm", "equal-earth"},
                        {"world_refugees_from_SOM_2009.flm", "web-mercator"},
                        {"us_states_from_CA.flm", "albers-us"},
                        {"us_flights_from_ATL.flm", "equal-earth"}};
  for (const Case& c : cases) {
    const std::string path = std::string(FLOWMAP_EXAMPLES_DIR) + "/" + c.map;
    const OpenedMap opened = openMap(path, projected(c.projection));
    ASSERT_FALSE(opened.error) << opened.error->toString();
    ASSERT_TRUE(opened.map->projection);
    std::string geojson;
    ASSERT_FALSE(
        writeGeoJson(geojson, opened.map->data, opened.scene, opened.map->projection.get()));
    const auto points = placeCoordinates(geojson);
    const auto expected = filePositions(path);
    ASSERT_EQ(points.size(), expected.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      worst = std::max({worst, std::fabs(points[i].first - static_cast<double>(expected[i].x)),
                        std::fabs(points[i].second - static_cast<double>(expected[i].y))});
    }
    EXPECT_LE(worst, 1e-5) << c.map << " in " << c.projection;

    // The layout ran in the plane: the JSON's positions are projected, and say how.
    std::string json;
    ASSERT_FALSE(writeLayoutJson(json, opened.map->data, opened.map->root, opened.scene,
                                 opened.map->projection.get()));
    EXPECT_EQ(json.rfind("{\"projection\":\"+proj=", 0), 0u) << json.substr(0, 80);
  }
}

TEST(ProjectedMapTest, NoProjectionLeavesTheLayoutAsItIs) {
  const std::string path = std::string(FLOWMAP_EXAMPLES_DIR) + "/us_states_from_CA.flm";
  const OpenedMap plain = openMap(path, SceneOptions{});
  const OpenedMap none = openMap(path, projected("none"));
  ASSERT_FALSE(plain.error);
  ASSERT_FALSE(none.error);
  EXPECT_FALSE(none.map->projection);
  std::string a, b;
  ASSERT_FALSE(writeLayoutJson(a, plain.map->data, plain.map->root, plain.scene));
  ASSERT_FALSE(
      writeLayoutJson(b, none.map->data, none.map->root, none.scene, none.map->projection.get()));
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace flowmap::geo
