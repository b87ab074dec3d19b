#include "export/geojson_writer.h"

#include <array>
#include <vector>

#include "export/json_text.h"
#include "scene/stroke_geometry.h"
#include "tree/flow_node.h"

namespace flowmap {

namespace {

void writeStroke(JsonOut& json, const Stroke& stroke,
                 const std::array<StrokePair, strokeSections>& pairs) {
  json.raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[");
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) json.raw(",");
    json.point(pairs[i].left, "stroke vertex");
  }
  for (std::size_t i = pairs.size(); i-- > 0;) {
    json.raw(",");
    json.point(pairs[i].right, "stroke vertex");
  }
  // A GeoJSON ring ends where it starts.
  json.raw(",");
  json.point(pairs.front().left, "stroke vertex");
  json.raw("]]},\"properties\":{\"kind\":\"stroke\",\"flow\":");
  json.number(stroke.flow, "stroke flow");
  json.raw(",\"width\":");
  json.number(stroke.width, "stroke width");
  json.raw("}}");
}

void writePlace(JsonOut& json, const FlowNode& node) {
  json.raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":");
  json.point(node.position, "place position");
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
                                        const Scene& scene) {
  std::string text;
  TextSink sink(text);
  if (auto error = writeGeoJson(sink, dataSet, scene)) return error;
  out += text;
  return std::nullopt;
}

std::optional<std::string> writeGeoJson(TextSink& out, const DataSet& dataSet, const Scene& scene) {
  JsonOut json(out);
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
    writeStroke(json, stroke, pairs);
  }
  if (const FlowNode* source = dataSet.source()) {
    separate();
    writePlace(json, *source);
  }
  for (const FlowNode* destination : dataSet.destinations()) {
    separate();
    writePlace(json, *destination);
  }
  json.raw("\n]}\n");
  return json.error();
}

}  // namespace flowmap
