/*
 * Tests writeGeoJson by laying out a map, either from an example file or from inline text, writing
 * it out and reading it back with a small strict JSON reader, then comparing the features with the
 * scene. Stroke features must be one-ring polygons whose vertices match tessellateStroke's
 * cross-sections exactly, and must carry the child's summed flow and the stroke width. Place
 * features must be Points in file order, with their kind, unescaped name and flow. A stroke with
 * no direction is dropped, and a non-finite value must return an error without touching the output
 * string.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "export/geojson_writer.h"
#include "layout/pipeline.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"

namespace flowmap {
namespace {

// Just enough of a JSON reader to look at the output as a GIS would: a parse error fails the
// test instead of passing text that merely looks right.
struct Json {
  // Only the field that matches type is filled in; a Bool keeps no value, so tests can check only
  // that a boolean is present.
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  double number = 0.0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  // A missing key adds a non-fatal failure and returns a shared static Null, so chained lookups
  // such as doc["a"]["b"] keep running and fail once, not crash.
  const Json& operator[](const std::string& key) const {
    const auto it = object.find(key);
    if (it == object.end()) {
      ADD_FAILURE() << "no member " << key;
      static const Json missing;
      return missing;
    }
    return it->second;
  }
  // Uses at(), so a short array throws std::out_of_range instead of reading past its end.
  const Json& operator[](std::size_t i) const { return array.at(i); }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Succeeds only when exactly one value parses and nothing but whitespace follows it, so trailing
  // text fails the read.
  bool read(Json& value) {
    if (!parse(value)) return false;
    skipSpace();
    return pos_ == text_.size();
  }

 private:
  void skipSpace() {
    while (pos_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
  }
  // Skips whitespace before testing, which is how all punctuation tolerates spacing; literal does
  // not skip and relies on parse having done so.
  bool take(char c) {
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool parseString(std::string& out) {
    if (!take('"')) return false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        c = text_[pos_++];
        if (c == 'u') {
          if (pos_ + 4 > text_.size()) return false;
          const long cp = std::strtol(std::string(text_.substr(pos_, 4)).c_str(), nullptr, 16);
          pos_ += 4;
          if (cp >= 0x80) return false;  // the writer escapes control characters only
          c = static_cast<char>(cp);
        } else if (c != '"' && c != '\\' && c != '/') {
          return false;
        }
      }
      out += c;
    }
    return take('"');
  }
  bool parse(Json& value) {
    skipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      value.type = Json::Type::Object;
      if (take('}')) return true;
      do {
        std::string key;
        // The value is parsed straight into object[key], so a repeated key parses into the
        // existing entry instead of failing.
        if (!parseString(key) || !take(':') || !parse(value.object[key])) return false;
      } while (take(','));
      return take('}');
    }
    if (c == '[') {
      ++pos_;
      value.type = Json::Type::Array;
      if (take(']')) return true;
      do {
        value.array.emplace_back();
        if (!parse(value.array.back())) return false;
      } while (take(','));
      return take(']');
    }
    if (c == '"') {
      value.type = Json::Type::String;
      return parseString(value.string);
    }
    // The comma expression sets the type and then returns true; null leaves the default Null type
    // in place.
    if (literal("true") || literal("false")) return value.type = Json::Type::Bool, true;
    if (literal("null")) return true;
    // strtod needs a terminated string, so at most 64 characters are copied; pos_ then advances by
    // however many it consumed, e.g. 4 for "-0.5,1]".
    const std::string rest(text_.substr(pos_, 64));
    char* end = nullptr;
    value.number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return false;
    pos_ += static_cast<std::size_t>(end - rest.c_str());
    value.type = Json::Type::Number;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

Json parseGeoJson(const std::string& text) {
  Json doc;
  // Non-fatal checks, so later expectations still run; only the first 200 characters of the text
  // are printed on failure.
  EXPECT_TRUE(JsonReader(text).read(doc)) << text.substr(0, 200);
  EXPECT_EQ(doc["type"].string, "FeatureCollection");
  return doc;
}

// Every number is written as the shortest text of a float, so it reads back bit for bit.
Vec2 position(const Json& p) {
  EXPECT_EQ(p.array.size(), 2u);
  return {static_cast<float>(p[0].number), static_cast<float>(p[1].number)};
}

struct Map {
  DataSet dataSet;
  Scene scene;
};

// The error message is streamed only when the check fails, so error is dereferenced only when it
// holds a value; the scene is built with default options even then.
std::unique_ptr<Map> layOut(std::string_view text) {
  auto map = std::make_unique<Map>();
  const auto error = map->dataSet.loadFromText(text, "map.flm");
  EXPECT_FALSE(error) << error->toString();
  map->scene = buildScene(layoutDataSet(map->dataSet), SceneOptions{});
  return map;
}

std::unique_ptr<Map> layOutFile(const std::string& path) {
  auto map = std::make_unique<Map>();
  const auto error = map->dataSet.load(path);
  EXPECT_FALSE(error) << error->toString();
  map->scene = buildScene(layoutDataSet(map->dataSet), SceneOptions{});
  return map;
}

// Every feature's type is checked while filtering on properties.kind; the returned pointers point
// into doc and are valid only while doc lives.
std::vector<const Json*> featuresOfKind(const Json& doc, const std::string& kind) {
  std::vector<const Json*> found;
  for (const Json& feature : doc["features"].array) {
    EXPECT_EQ(feature["type"].string, "Feature");
    if (feature["properties"]["kind"].string == kind) found.push_back(&feature);
  }
  return found;
}

TEST(GeoJsonTest, StrokesArePolygonsAroundTheirCrossSectionsWithFlowAndWidth) {
  // Mill and Weir form a cluster; the edge to Harbour is routed around its box.
  const auto map = layOutFile(FLOWMAP_EXAMPLES_DIR "/edge_routing.flm");
  std::string text;
  ASSERT_FALSE(writeGeoJson(text, map->dataSet, map->scene));
  const Json doc = parseGeoJson(text);

  const auto strokes = featuresOfKind(doc, "stroke");
  // None of these strokes is degenerate, so each scene stroke has its own feature, in scene order.
  ASSERT_EQ(strokes.size(), map->scene.strokes.size());
  // Walk order: Spring to the cluster, the cluster to Mill and to Weir, Spring to the routing
  // node, the routing node to Harbour. Each stroke carries its child's summed flow.
  const float flows[] = {20, 10, 10, 30, 30};
  ASSERT_EQ(strokes.size(), std::size(flows));

  for (std::size_t k = 0; k < strokes.size(); ++k) {
    SCOPED_TRACE("stroke " + std::to_string(k));
    const Stroke& stroke = map->scene.strokes[k];
    const Json& geometry = (*strokes[k])["geometry"];
    EXPECT_EQ(geometry["type"].string, "Polygon");
    ASSERT_EQ(geometry["coordinates"].array.size(), 1u);  // one ring, no holes
    const Json& ring = geometry["coordinates"][0];
    // Left points, then right points, then the first point repeated to close the ring; if
    // strokeSections were 8, that is 17 positions.
    ASSERT_EQ(ring.array.size(), 2 * strokeSections + 1);

    std::array<StrokePair, strokeSections> pairs;
    ASSERT_TRUE(tessellateStroke(stroke, pairs));
    for (std::size_t i = 0; i < strokeSections; ++i) {
      // The left side runs forward and the right side runs backward, so the ring goes once around
      // the outline.
      EXPECT_EQ(position(ring[i]), pairs[i].left) << "left " << i;
      EXPECT_EQ(position(ring[strokeSections + i]), pairs[strokeSections - 1 - i].right)
          << "right " << i;
    }
    EXPECT_EQ(position(ring[2 * strokeSections]), position(ring[0])) << "ring not closed";

    const Json& properties = (*strokes[k])["properties"];
    EXPECT_EQ(properties["flow"].number, flows[k]);
    EXPECT_EQ(static_cast<float>(properties["width"].number), stroke.width);
  }
}

TEST(GeoJsonTest, PlacesArePointsInFileOrderWithNamesAndFlows) {
  // A quote, a backslash and a Latin-1 byte in names; the source ends up with the total.
  const auto map = layOut(
      "Quay \"Nord\", 4.5, 51.25\n"
      "Dep\\ot, 2, 48.75, 120\n"
      "Caf\xe9, 13.5, 52.5, 75.5\n"
      "Bay, -1, 40, 0\n");
  std::string text;
  ASSERT_FALSE(writeGeoJson(text, map->dataSet, map->scene));
  const Json doc = parseGeoJson(text);

  struct Expected {
    const char* kind;
    const char* name;
    Vec2 position;
    float flow;
  };
  // The source's flow 195.5 is 120 + 75.5 + 0; the Latin-1 byte 0xE9 in the input comes back as
  // the UTF-8 pair C3 A9.
  const Expected expected[] = {
      {"source", "Quay \"Nord\"", {4.5f, 51.25f}, 195.5f},
      {"destination", "Dep\\ot", {2.0f, 48.75f}, 120.0f},
      {"destination", "Caf\xc3\xa9", {13.5f, 52.5f}, 75.5f},
      {"destination", "Bay", {-1.0f, 40.0f}, 0.0f},
  };
  std::vector<const Json*> places;
  // Places are picked by geometry type, not by kind, so the source and the destinations are all
  // collected in document order.
  for (const Json& feature : doc["features"].array) {
    if (feature["geometry"]["type"].string == "Point") places.push_back(&feature);
  }
  ASSERT_EQ(places.size(), std::size(expected));
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Json& properties = (*places[i])["properties"];
    EXPECT_EQ(properties["kind"].string, expected[i].kind) << i;
    EXPECT_EQ(properties["name"].string, expected[i].name) << i;
    EXPECT_EQ(properties["flow"].number, expected[i].flow) << i;
    EXPECT_EQ(position((*places[i])["geometry"]["coordinates"]), expected[i].position) << i;
  }
}

TEST(GeoJsonTest, StrokeWithoutAnyDirectionIsLeftOut) {
  const auto map = layOut("S, 0, 0\nA, 4, 1, 1\n");
  Scene scene;
  // All four control points of the first stroke coincide and give it no direction; its width, 0.5,
  // differs from the kept stroke's 0.8 so the survivor can be told apart.
  scene.strokes.push_back({{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 0.5f, 1.0f});
  scene.strokes.push_back({{{{-2, -0.5f}, {0, 0}, {4, 1}, {8, 3}}}, 0.8f, 1.0f});
  std::string text;
  ASSERT_FALSE(writeGeoJson(text, map->dataSet, scene));
  const Json doc = parseGeoJson(text);
  const auto strokes = featuresOfKind(doc, "stroke");
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(static_cast<float>((*strokes[0])["properties"]["width"].number), 0.8f);
}

TEST(GeoJsonTest, NonFiniteValueIsAnErrorAndNothingIsWritten) {
  // The reader keeps positions small enough for the layout, so the bad value comes in through
  // the scene: an infinite width puts every vertex of the stroke at infinity.
  const auto map = layOut("S, 0, 0\nA, 4, 1, 1\n");
  Scene scene;
  scene.strokes.push_back(
      {{{{-2, -0.5f}, {0, 0}, {4, 1}, {8, 3}}}, std::numeric_limits<float>::infinity(), 1.0f});
  // Preset text shows that on error the writer neither clears nor appends to the output.
  std::string text = "kept";
  const auto error = writeGeoJson(text, map->dataSet, scene);
  ASSERT_TRUE(error);
  // Only the phrase "non-finite" is required in the message, so its other wording can change.
  EXPECT_NE(error->find("non-finite"), std::string::npos) << *error;
  EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace flowmap
