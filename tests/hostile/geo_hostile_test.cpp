// Hostile basemaps and projections, given to flowmap-export: each gives a picture or a map, or
// a clear message with no output, never a hang, a crash or GDAL's own noise, within the run's
// time limit and, in the plain build, a fixed memory limit.
#include <gtest/gtest.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMemoryLimit = std::size_t{3} << 30;

// The exit statuses: a map, a clear error, a usage error.
enum Status { kMap = 0, kError = 1, kUsage = 2 };

// One case: what to pass (made in the case's folder) and what must come of it.
struct GeoCase {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&)> arguments;
  Status expected;
  const char* errorText = "";
};

inline void PrintTo(const GeoCase& c, std::ostream* os) {
  *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<GeoCase>& param) {
  return param.param.name;
}

// A small map in longitude and latitude, with its places around the world.
fs::path worldMap(const TempDir& dir, const std::string& extra = "") {
  const fs::path path = dir.file("world.flm");
  writeFile(path, "Source, 10, 20\nA, -70, 40, 5\nB, 120, -30, 3\nC, 170, 60, 2\n" + extra);
  return path;
}

std::string featureCollection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}
std::string feature(const std::string& geometry) {
  return R"({"type":"Feature","properties":{},"geometry":)" + geometry + "}";
}

// --basemap FILE over a map (the world map unless given), as SVG, in a projection when one is
// given.
std::function<std::vector<std::string>(const TempDir&)> basemap(
    std::function<std::string(const TempDir&)> make, const std::string& projection = "",
    const std::string& map = "") {
  return [make, projection, map](const TempDir& dir) {
    std::vector<std::string> args{"--basemap", make(dir)};
    if (!projection.empty()) args.insert(args.end(), {"--projection", projection});
    fs::path input = worldMap(dir);
    if (!map.empty()) writeFile(input = dir.file("map.flm"), map);
    args.insert(args.end(), {"-o", dir.file("out.svg").string(), input.string()});
    return args;
  };
}

std::function<std::string(const TempDir&)> geojson(std::string text) {
  return [text](const TempDir& dir) {
    const fs::path path = dir.file("basemap.geojson");
    writeFile(path, text);
    return path.string();
  };
}

// A satellite's ground track: 60,000 points, round the globe 100 times.
std::string groundTrack() {
  std::string coordinates;
  for (int i = 0; i < 60'000; ++i) {
    const double t = i / 60'000.0;
    const double lon = std::remainder(t * 100.0 * 360.0, 360.0);
    const double lat = 51.6 * std::sin(2.0 * std::numbers::pi * t * 107.0);
    coordinates +=
        (i ? "," : "") + std::string("[") + std::to_string(lon) + "," + std::to_string(lat) + "]";
  }
  return featureCollection(feature(R"({"type":"LineString","coordinates":[)" + coordinates + "]}"));
}

// --projection P over the world map (or map), as JSON unless asked otherwise.
std::function<std::vector<std::string>(const TempDir&)> projection(
    std::function<std::string(const TempDir&)> make, const std::string& extraPlaces = "",
    const std::string& format = "json") {
  return [make, extraPlaces, format](const TempDir& dir) {
    return std::vector<std::string>{"--projection", make(dir), "-o",
                                    dir.file("out." + format).string(),
                                    worldMap(dir, extraPlaces).string()};
  };
}
std::function<std::string(const TempDir&)> text(std::string value) {
  return [value](const TempDir&) { return value; };
}
std::function<std::string(const TempDir&)> fifo(const std::string& before = "",
                                                const std::string& after = "") {
  return [before, after](const TempDir& dir) {
    const fs::path path = dir.file("fifo");
    mkfifo(path.c_str(), 0600);
    return before + path.string() + after;
  };
}

// A shapefile of one polygon per ring, written with OGR.
void writeShapefile(const fs::path& path, const std::vector<OGRLinearRing>& rings) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  ASSERT_NE(driver, nullptr);
  GDALDataset* data = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  ASSERT_NE(data, nullptr);
  OGRLayer* layer = data->CreateLayer("coast", nullptr, wkbPolygon, nullptr);
  ASSERT_NE(layer, nullptr);
  for (OGRLinearRing ring : rings) {
    OGRPolygon polygon;
    polygon.addRing(&ring);
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetGeometry(&polygon);
    ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
  }
  GDALClose(data);
}

// A ring of points round (lon, lat), wavy, radius degrees across.
OGRLinearRing wavyRing(double lon, double lat, double radius, int points) {
  OGRLinearRing ring;
  ring.setNumPoints(points + 1, FALSE);
  for (int i = 0; i <= points; ++i) {
    const double a = 2.0 * std::numbers::pi * (i % points) / points;
    const double r = radius * (1.0 + 0.02 * std::sin(2000.0 * a));
    ring.setPoint(i, std::remainder(lon + r * std::cos(a), 360.0), lat + r * std::sin(a));
  }
  return ring;
}

const std::vector<GeoCase>& basemapCases() {
  static const std::vector<GeoCase> table = {
      {"raster", basemap([](const TempDir& dir) {
         // A 1 by 1 grey PNG.
         const fs::path path = dir.file("picture.png");
         writeFile(path,
                   std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0"
                               "\x3a\x7e\x9b\x55\0\0\0\x0aIDAT\x78\x9c\x63\x68\0\0\0\x82\0"
                               "\x81\x77\xcd\x72\xb6\0\0\0\0IEND\xae\x42\x60\x82",
                               67));
         return path.string();
       }),
       kError, "it is a raster (PNG); a basemap needs vector data"},
      {"directory", basemap([](const TempDir& dir) {
         fs::create_directory(dir.file("folder"));
         return dir.file("folder").string();
       }),
       kError, "a folder in which OGR finds no vector data"},
      {"fifo", basemap(fifo()), kError, "not a regular file"},
      {"dev_zero", basemap(text("/dev/zero")), kError, "not a regular file"},
      {"missing", basemap(text("/nonexistent/basemap.geojson")), kError, "no such file"},
      {"binary_garbage", basemap([](const TempDir& dir) {
         std::string bytes(4096, '\0');
         for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
         writeFile(dir.file("garbage.geojson"), bytes);
         return dir.file("garbage.geojson").string();
       }),
       kError, "cannot be read as a basemap"},
      {"points_only",
       basemap(
           geojson(featureCollection(feature(R"({"type":"Point","coordinates":[1,2]})") + "," +
                                     feature(R"({"type":"MultiPoint","coordinates":[[3,4]]})")))),
       kError, "holds no polygon or line that can be drawn (only points"},
      {"empty_polygons",
       basemap(geojson(featureCollection(feature(R"({"type":"Polygon","coordinates":[]})") + "," +
                                         feature(R"({"type":"Polygon","coordinates":[[]]})")))),
       kError, "holds no polygon or line that can be drawn"},
      {"empty_polygons_beside_land",
       basemap(geojson(featureCollection(
           feature(R"({"type":"Polygon","coordinates":[]})") + "," +
           feature(R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,0]]]})")))),
       kMap},
      {"self_intersecting_polygons",
       basemap(
           geojson(featureCollection(
               feature(
                   R"({"type":"Polygon","coordinates":[[[0,0],[10,10],[10,0],[0,10],[0,0]]]})") +
               "," +
               feature(
                   R"({"type":"Polygon","coordinates":[[[170,0],[-170,10],[-170,0],[170,10],[170,0]]]})"))),
           "equal-earth"),
       kMap},
      {"longitude_1e300",
       basemap(geojson(featureCollection(
           feature(R"({"type":"LineString","coordinates":[[0,0],[1e300,10]]})")))),
       kError, "feature 0: longitude 1e+300 is beyond 540 degrees"},
      {"latitude_beyond_the_pole",
       basemap(geojson(featureCollection(
                   feature(R"({"type":"LineString","coordinates":[[0,0],[10,-91]]})"))),
               "web-mercator"),
       kError, "feature 0: latitude -91 is beyond the poles"},
      {"nested_ten_thousand_deep",
       basemap(geojson(R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":)" +
                       std::string(10'000, '[') + std::string(10'000, ']') + "}}")),
       kError, "cannot be read as a basemap"},
      {"band_round_the_globe",
       basemap(
           geojson(featureCollection(feature(
               R"({"type":"Polygon","coordinates":[[[-180,-10],[180,-10],[180,10],[-180,10],[-180,-10]]]})"))),
           "equal-earth"),
       kMap},
      {"ground_track_round_the_globe", basemap(geojson(groundTrack()), "equal-earth"), kMap},
      {"truncated_shapefile", basemap([](const TempDir& dir) {
         std::vector<OGRLinearRing> rings;
         for (int i = 0; i < 40; ++i) rings.push_back(wavyRing(-170.0 + 8.5 * i, 0.0, 3.0, 200));
         const fs::path path = dir.file("coast.shp");
         writeShapefile(path, rings);
         fs::resize_file(path, fs::file_size(path) / 2);
         return path.string();
       }),
       kError, "GDAL cannot read it (Error in fread()"},
      {"world_in_the_orthographic",
       basemap(text("world-110m"), "+proj=ortho +lon_0=10 +lat_0=20",
               "Source, 10, 20\nA, 40, 50, 5\nB, -20, 0, 3\n"),
       kMap},
  };
  return table;
}

const std::vector<GeoCase>& projectionCases() {
  static const std::vector<GeoCase> table = {
      {"garbage", projection(text("+proj=nonsense +lat_0=x")), kUsage,
       "unknown projection or coordinate system '+proj=nonsense"},
      {"empty", projection(text("")), kUsage, "no projection or coordinate system given"},
      {"binary", projection(text(std::string("\x01\xff+proj=\x80\x7f", 9))), kUsage,
       "unknown projection"},
      {"hundred_thousand_characters", projection(text("+proj=" + std::string(100'000, 'x'))),
       kUsage, "unknown projection or coordinate system '+proj=xxxx"},
      {"init_from_the_database", projection(text("+init=epsg:4326")), kMap},
      {"init_from_a_fifo", projection(fifo("+init=", ":name")), kUsage,
       "which is not a regular file"},
      {"init_from_dev_zero", projection(text("+init=/dev/zero:name")), kUsage,
       "/dev/zero, which is not a regular file"},
      {"grid_from_a_fifo", projection(fifo("+proj=longlat +ellps=clrk66 +nadgrids=")), kUsage,
       "which is not a regular file"},
      {"definition_in_a_fifo", projection(fifo()), kUsage, "which is not a regular file"},
      {"definition_in_a_prj_file", projection([](const TempDir& dir) {
         writeFile(dir.file("mollweide.prj"),
                   R"(PROJCS["World_Mollweide",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",)"
                   R"(SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],)"
                   R"(UNIT["Degree",0.0174532925199433]],PROJECTION["Mollweide"],)"
                   R"(PARAMETER["Central_Meridian",0.0],UNIT["Meter",1.0]])");
         return dir.file("mollweide.prj").string();
       }),
       kMap},
      {"epsg_0", projection(text("EPSG:0")), kUsage, "'EPSG:0' (PROJ: "},
      // Found by fuzzing: PROJ searches its whole database, then repeats the definition in
      // its message.
      {"unknown_prime_meridian",
       projection(text(
           R"(PROJCS["World_Mollweide",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",)"
           R"(SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwicx",0.0],)"
           R"(UNIT["Degree",0.0174532925199433]],PROJECTION["Mollweide"],UNIT["Meter",1.0]])")),
       kError, "cannot transform longitude and latitude to PROJCS[\"World_Mollweide\""},
      {"missing_grid", projection(text("+proj=longlat +ellps=clrk66 +nadgrids=nonexistent.gsb")),
       kError, "needs a grid file (nonexistent.gsb) that is not installed"},
      // The north pole is at infinity in the south polar stereographic plane.
      {"a_place_at_infinity", projection(text("+proj=stere +lat_0=-90"), "Pole, 0, 90, 1\n"),
       kError, "world.flm:5: the projected position is beyond 1e18"},
      {"a_place_beyond_the_horizon", projection(text("+proj=ortho +lon_0=10 +lat_0=20")), kError,
       "world.flm:3: this position cannot be projected to +proj=ortho +lon_0=10 +lat_0=20: it "
       "lies outside the part of the globe the projection shows"},
      {"geojson_stroke_beyond_the_map",
       [](const TempDir& dir) {
         const fs::path map = dir.file("pole.flm");
         writeFile(map, "LA, -118, 34\nNear the pole, 10, 89, 5\n");
         return std::vector<std::string>{"--projection", "albers-us",
                                         "--format",     "geojson",
                                         "-o",           dir.file("out.geojson").string(),
                                         map.string()};
       },
       kError, "pole.flm: the stroke to Near the pole (line 2) reaches the point"},
      {"geojson_stroke_beyond_the_map_to_standard_output",
       [](const TempDir& dir) {
         const fs::path map = dir.file("pole.flm");
         writeFile(map, "LA, -118, 34\nNear the pole, 10, 89, 5\n");
         return std::vector<std::string>{"--projection", "albers-us", "--format", "geojson",
                                         map.string()};
       },
       kError, "nothing written"},
  };
  return table;
}

class GeoHostile : public ::testing::TestWithParam<GeoCase> {};

TEST_P(GeoHostile, GivesAMapOrAClearErrorAndNothingElse) {
  const GeoCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> args = c.arguments(dir);
  // An earlier file of the output's name is kept when the export fails.
  const fs::path output = args.size() >= 3 && args[args.size() - 3] == "-o"
                              ? fs::path(args[args.size() - 2])
                              : fs::path();
  if (!output.empty()) writeFile(output, "earlier");
  const RunResult result = run(FLOWMAP_EXPORT, args, dir, kMemoryLimit);
  ASSERT_EQ(result.exitCode, c.expected) << result.err.substr(0, 4000);
  if (c.expected == kMap) {
    EXPECT_EQ(result.err, "");
    ASSERT_FALSE(output.empty());
    EXPECT_NE(readFile(output), "earlier");
    return;
  }
  EXPECT_EQ(result.err.rfind("flowmap-export: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(c.errorText), std::string::npos) << result.err;
  // One message, in the program's words: no GDAL or PROJ lines beside it.
  EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err;
  EXPECT_LT(result.err.size(), 1000u) << "an error message stays short";
  EXPECT_EQ(result.out, "") << "nothing on standard output";
  if (!output.empty()) {
    EXPECT_EQ(readFile(output), "earlier");
  }
}

INSTANTIATE_TEST_SUITE_P(Basemaps, GeoHostile, ::testing::ValuesIn(basemapCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Projections, GeoHostile, ::testing::ValuesIn(projectionCases()), caseName);

// Ten million points in one polygon (two million under the sanitizers), written as a shapefile
// (GeoJSON of that size would mostly measure GDAL's JSON reader): cut where Equal Earth centred
// on the source ends, projected and written as SVG within 3 GB and four minutes (it takes about
// 20 s of CPU and 1.2 GB; the wall clock depends on what else the machine runs).
TEST(GeoHostileSlow, ABasemapOfTenMillionPoints) {
  TempDir dir;
  const fs::path shapefile = dir.file("coast.shp");
#ifdef FLOWMAP_SANITIZED_CHILDREN
  // The sanitizers make the exporter some five times slower; the run's time limit stays.
  constexpr int kPoints = 2'000'000;
#else
  constexpr int kPoints = 10'000'000;
#endif
  // Round a point on the date line, 60 degrees across.
  writeShapefile(shapefile, {wavyRing(180.0, 0.0, 30.0, kPoints)});
  const fs::path output = dir.file("out.svg");
  // Places at both edges of the map, so that the picture shows both of them.
  const fs::path map = dir.file("edges.flm");
  writeFile(map, "Source, 10, 20\nWest, -165, 0, 1\nEast, 175, 0, 1\n");
  const RunResult result = run(FLOWMAP_EXPORT,
                               {"--basemap", shapefile.string(), "--projection", "equal-earth",
                                "-o", output.string(), map.string()},
                               dir, kMemoryLimit, 240);
  ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 4000);
  // The map centred on the source (10 E) ends at 170 W, through the polygon: two pieces of
  // land, one each side, with every point written.
  const std::string svg = readFile(output);
  const auto land = svg.find("<g id=\"basemap\"");
  ASSERT_NE(land, std::string::npos);
  const auto landEnd = svg.find("</g>", land);
  std::size_t pieces = 0;
  for (auto at = svg.find("<path", land); at < landEnd; at = svg.find("<path", at + 1)) ++pieces;
  EXPECT_EQ(pieces, 2u);
  EXPECT_GT(landEnd - land, std::size_t{kPoints} * 8);
}

}  // namespace
}  // namespace flowmap::hostile
