#include "export/geojson_writer.h"

#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "export/json_text.h"
#include "scene/stroke_geometry.h"
#include "tree/flow_node.h"

namespace flowmap {

namespace {

// Degrees to 1e-7 (about a centimetre), without trailing zeros.
void appendDegrees(std::string& out, double value) {
  appendFixed(out, value, 7);
}

// Writes positions of the plane as GeoJSON coordinates: as they are, or, for a projected
// map, taken back to longitude and latitude.
class Coordinates {
 public:
  Coordinates(JsonOut& json, const PlaneProjection* projection)
      : json_(json), projection_(projection) {}

  // "[x,y]" for each point, separated by commas.
  void write(const std::vector<Vec2>& points, const char* what) {
    if (projection_ == nullptr) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) json_.raw(",");
        json_.point(points[i], what);
      }
      return;
    }
    x_.resize(points.size());
    y_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      x_[i] = static_cast<double>(points[i].x);
      y_[i] = static_cast<double>(points[i].y);
    }
    if (!projection_->inverse(x_, y_) && !json_.error()) {
      json_.error() = std::string(what) + " without a longitude and latitude in the projection";
    }
    std::string text;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i) text += ',';
      text += '[';
      appendDegrees(text, x_[i]);
      text += ',';
      appendDegrees(text, y_[i]);
      text += ']';
    }
    json_.raw(text);
  }

 private:
  JsonOut& json_;
  const PlaneProjection* projection_;
  std::vector<double> x_, y_;
};

void writeStroke(JsonOut& json, Coordinates& coordinates, const Stroke& stroke,
                 const std::array<StrokePair, strokeSections>& pairs) {
  json.raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[");
  std::vector<Vec2> ring;
  ring.reserve(2 * pairs.size() + 1);
  for (const StrokePair& pair : pairs) ring.push_back(pair.left);
  for (std::size_t i = pairs.size(); i-- > 0;) ring.push_back(pairs[i].right);
  // A GeoJSON ring ends where it starts.
  ring.push_back(pairs.front().left);
  coordinates.write(ring, "stroke vertex");
  json.raw("]]},\"properties\":{\"kind\":\"stroke\",\"flow\":");
  json.number(stroke.flow, "stroke flow");
  json.raw(",\"width\":");
  json.number(stroke.width, "stroke width");
  json.raw("}}");
}

void writePlace(JsonOut& json, Coordinates& coordinates, const FlowNode& node) {
  json.raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":");
  coordinates.write({node.position}, "place position");
  json.raw("},\"properties\":{\"kind\":\"");
  json.raw(kindName(node.kind));
  json.raw("\",\"name\":");
  json.string(node.name);
  json.raw(",\"flow\":");
  json.number(node.flow, "flow");
  json.raw("}}");
}

}  // namespace

std::optional<std::string> writeGeoJson(std::string& out, const DataSet& dataSet,
                                        const Scene& scene, const PlaneProjection* projection) {
  std::string text;
  TextSink sink(text);
  if (auto error = writeGeoJson(sink, dataSet, scene, projection)) return error;
  out += text;
  return std::nullopt;
}

std::optional<std::string> writeGeoJson(TextSink& out, const DataSet& dataSet, const Scene& scene,
                                        const PlaneProjection* projection) {
  JsonOut json(out);
  Coordinates coordinates(json, projection);
  json.raw("{\"type\":\"FeatureCollection\",\"features\":[");
  bool first = true;
  const auto separate = [&] {
    json.raw(first ? "\n" : ",\n");
    first = false;
  };

  std::array<StrokePair, strokeSections> pairs;
  for (const Stroke& stroke : scene.strokes) {
    if (!tessellateStroke(stroke, pairs)) continue;
    separate();
    writeStroke(json, coordinates, stroke, pairs);
  }
  if (const FlowNode* source = dataSet.source()) {
    separate();
    writePlace(json, coordinates, *source);
  }
  for (const FlowNode* destination : dataSet.destinations()) {
    separate();
    writePlace(json, coordinates, *destination);
  }
  json.raw("\n]}\n");
  return json.error();
}

}  // namespace flowmap
