// Projections: names, the plane's round trip, centring, the refusal of positions that are not
// longitude and latitude, and maps opened through a projection.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "export/text_sink.h"
#include "geo/projection.h"
#include "scene/open_map.h"
#include "scene/stroke_geometry.h"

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

// Every "[x,y]" that follows marker in a GeoJSON text, in order.
std::vector<std::pair<double, double>> coordinatesAfter(const std::string& geojson,
                                                        const std::string& marker) {
  std::vector<std::pair<double, double>> points;
  for (std::size_t at = geojson.find(marker); at != std::string::npos;
       at = geojson.find(marker, at + 1)) {
    const char* p = geojson.c_str() + at + marker.size();
    while (*p == '[') {
      char* end = nullptr;
      const double x = std::strtod(p + 1, &end);
      const double y = std::strtod(end + 1, &end);
      points.emplace_back(x, y);
      p = end + 1;  // past ']'
      if (*p == ',') ++p;
    }
  }
  return points;
}

// The places' Point coordinates, in file order, and the stroke outlines' points.
std::vector<std::pair<double, double>> placeCoordinates(const std::string& geojson) {
  return coordinatesAfter(geojson, "\"type\":\"Point\",\"coordinates\":");
}
std::vector<std::pair<double, double>> strokeCoordinates(const std::string& geojson) {
  return coordinatesAfter(geojson, "\"type\":\"Polygon\",\"coordinates\":[[");
}

TEST(ProjectedMapTest, GeoJsonPlacesLandWhereTheFilePutThem) {
  struct Case {
    const char* map;
    const char* projection;
  };
  // EPSG:3035 is Europe's equal-area azimuthal plane: the US lie far out on it, where a float's
  // step in the plane is a large part of a degree.
  const Case cases[] = {{"world_refugees_from_SOM_2009.flm", "equal-earth"},
                        {"world_refugees_from_SOM_2009.flm", "web-mercator"},
                        {"us_states_from_CA.flm", "albers-us"},
                        {"us_flights_from_ATL.flm", "equal-earth"},
                        {"us_flights_from_ATL.flm", "EPSG:3035"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " in " + c.projection);
    const std::string path = std::string(FLOWMAP_EXAMPLES_DIR) + "/" + c.map;
    const OpenedMap opened = openMap(path, projected(c.projection));
    ASSERT_FALSE(opened.error) << opened.error->toString();
    ASSERT_TRUE(opened.map->projection);
    std::string geojson;
    ASSERT_FALSE(writeGeoJson(geojson, opened.map->data, opened.scene, opened.map->projection.get(),
                              opened.map->filePositions));
    const auto points = placeCoordinates(geojson);
    const auto expected = filePositions(path);
    ASSERT_EQ(points.size(), expected.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      worst = std::max({worst, std::fabs(points[i].first - static_cast<double>(expected[i].x)),
                        std::fabs(points[i].second - static_cast<double>(expected[i].y))});
    }
    // Written to 1e-7 degrees (half a step off at most) from the positions the reader holds.
    EXPECT_LE(worst, 5.0001e-8);

    // Stroke outlines are float points of the plane: projected again, each lands within a
    // float's step (at the plane's magnitudes, under 3e-5 units) of the point it came from.
    const auto outline = strokeCoordinates(geojson);
    ASSERT_EQ(outline.size(), opened.scene.strokes.size() * 83);
    std::vector<double> x, y;
    for (const auto& [lon, lat] : outline) x.push_back(lon), y.push_back(lat);
    ASSERT_FALSE(opened.map->projection->forward(x, y));
    std::array<StrokePair, strokeSections> pairs;
    double drift = 0.0;
    for (std::size_t s = 0, at = 0; s < opened.scene.strokes.size(); ++s, at += 83) {
      ASSERT_TRUE(tessellateStroke(opened.scene.strokes[s], pairs));
      const Vec2 first = pairs.front().left;
      drift = std::max({drift, std::fabs(x[at] - static_cast<double>(first.x)),
                        std::fabs(y[at] - static_cast<double>(first.y))});
    }
    EXPECT_LE(drift, 3e-5);

    // The layout ran in the plane: the JSON's positions are projected, and say how.
    std::string json;
    ASSERT_FALSE(writeLayoutJson(json, opened.map->data, opened.map->root, opened.scene,
                                 opened.map->projection.get()));
    EXPECT_EQ(json.rfind("{\"projection\":\"+proj=", 0), 0u) << json.substr(0, 80);
  }
}

TEST(ProjectedMapTest, AGeoJsonStrokeBeyondTheProjectionsMapNamesItsPlaceAndWritesNothing) {
  // In the US Albers plane the north pole is an arc; the stroke from Los Angeles to a place
  // beside the pole, as wide as the whole flow, runs past it.
  const std::string text = "LA, -118, 34\nNear the pole, 10, 89, 5\n";
  const OpenedMap opened = openMapFromText(text, "pole.flm", projected("albers-us"));
  ASSERT_FALSE(opened.error) << opened.error->toString();
  std::string geojson = "kept";
  const auto error = writeGeoJson(geojson, opened.map->data, opened.scene,
                                  opened.map->projection.get(), opened.map->filePositions);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("the stroke to Near the pole (line 2) reaches the point"),
            std::string::npos)
      << *error;
  EXPECT_NE(error->find("beyond the edge of the projection's map"), std::string::npos) << *error;
  EXPECT_EQ(geojson, "kept");
  // Streamed into a sink, nothing reaches it either.
  std::string streamed;
  TextSink sink(streamed);
  EXPECT_TRUE(writeGeoJson(sink, opened.map->data, opened.scene, opened.map->projection.get(),
                           opened.map->filePositions));
  EXPECT_TRUE(sink.finish());
  EXPECT_EQ(streamed, "");
  // The same map in JSON is fine: it stays in the plane.
  std::string json;
  EXPECT_FALSE(writeLayoutJson(json, opened.map->data, opened.map->root, opened.scene,
                               opened.map->projection.get()));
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
