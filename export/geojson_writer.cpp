#include "export/geojson_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

// The closed outline of a stroke: down its left side and back up its right side.
void strokeRing(const std::array<StrokePair, strokeSections>& pairs, std::vector<Vec2>& ring) {
  ring.clear();
  for (const StrokePair& pair : pairs) ring.push_back(pair.left);
  for (std::size_t i = pairs.size(); i-- > 0;) ring.push_back(pairs[i].right);
  // A GeoJSON ring ends where it starts.
  ring.push_back(pairs.front().left);
}

bool finite(Vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// Positions of the plane as GeoJSON coordinates: as they are, or, for a projected map, taken
// back to longitude and latitude.
class Coordinates {
 public:
  Coordinates(const PlaneProjection* projection, int decimals)
      : projection_(projection), decimals_(decimals) {}

  bool projected() const { return projection_ != nullptr; }

  // Takes the points back to longitude/latitude; false when one has none, with its index in
  // failed.
  bool takeBack(const std::vector<Vec2>& points, std::size_t& failed) {
    x_.resize(points.size());
    y_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      x_[i] = static_cast<double>(points[i].x);
      y_[i] = static_cast<double>(points[i].y);
    }
    if (projection_->inverse(x_, y_)) return true;
    // Rare: look for the point, one at a time.
    for (failed = 0; failed < points.size(); ++failed) {
      double x = static_cast<double>(points[failed].x), y = static_cast<double>(points[failed].y);
      if (!projection_->inverse({&x, 1}, {&y, 1})) break;
    }
    return false;
  }

  // "[x,y]" for each point, separated by commas; the points were checked before.
  void write(JsonOut& json, const std::vector<Vec2>& points, const char* what) {
    if (projection_ == nullptr && decimals_ >= 0) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        json.raw(i ? ",[" : "[");
        json.fixed(static_cast<double>(points[i].x), decimals_);
        json.raw(",");
        json.fixed(static_cast<double>(points[i].y), decimals_);
        json.raw("]");
      }
      return;
    }
    if (projection_ == nullptr) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) json.raw(",");
        json.point(points[i], what);
      }
      return;
    }
    std::size_t failed = 0;
    if (!takeBack(points, failed) && !json.error()) {
      json.error() = std::string(what) + " without a longitude and latitude in the projection";
    }
    writeDegrees(json, points.size());
  }

  // A place where the file put it, in longitude/latitude already.
  void writeAsGiven(JsonOut& json, Vec2 position) {
    x_.assign(1, static_cast<double>(position.x));
    y_.assign(1, static_cast<double>(position.y));
    writeDegrees(json, 1);
  }

 private:
  void writeDegrees(JsonOut& json, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      if (i) text += ',';
      text += '[';
      appendDegrees(text, x_[i]);
      text += ',';
      appendDegrees(text, y_[i]);
      text += ']';
    }
    json.raw(text);
  }

  const PlaneProjection* projection_;
  int decimals_;
  std::vector<double> x_, y_;
};

// The destination a stroke leads to (the first below it, for a stroke into a cluster) and its
// line in the file; nothing for a stroke made by hand.
std::string strokeName(const DataSet& dataSet, const Stroke& stroke) {
  const FlowNode* node = stroke.child;
  while (node != nullptr && node->kind != NodeKind::Destination && node->hasChildren()) {
    node = node->children.front();
  }
  if (node == nullptr || node->kind != NodeKind::Destination) return "a stroke";
  const std::vector<FlowNode*> destinations = dataSet.destinations();
  const auto at = std::find(destinations.begin(), destinations.end(), node);
  const std::string line = at == destinations.end()
                               ? std::string()
                               : " (line " +
                                     std::to_string(dataSet.placeLine(
                                         static_cast<std::size_t>(at - destinations.begin()) + 1)) +
                                     ")";
  return std::string(stroke.child == node ? "the stroke to " : "a stroke towards ") + node->name +
         line;
}

std::string pointText(Vec2 p) {
  std::string text = "(";
  appendFixed(text, static_cast<double>(p.x), 4);
  text += ", ";
  appendFixed(text, static_cast<double>(p.y), 4);
  return text + ")";
}

// Everything the writer could refuse, checked before anything is written: a refused map
// leaves no partial document on standard output or in a file.
std::optional<std::string> check(const DataSet& dataSet, const Scene& scene,
                                 Coordinates& coordinates, std::span<const Vec2> places) {
  std::array<StrokePair, strokeSections> pairs;
  std::vector<Vec2> ring;
  ring.reserve(2 * strokeSections + 1);
  for (const Stroke& stroke : scene.strokes) {
    if (!tessellateStroke(stroke, pairs)) continue;
    if (!std::isfinite(stroke.flow)) return "non-finite stroke flow";
    if (!std::isfinite(stroke.width)) return "non-finite stroke width";
    strokeRing(pairs, ring);
    if (!std::all_of(ring.begin(), ring.end(), finite)) return "non-finite stroke vertex";
    std::size_t failed = 0;
    if (coordinates.projected() && !coordinates.takeBack(ring, failed)) {
      // The projection's map ends short of the stroke, as wide as it is drawn: a conic's
      // plane round its pole, say.
      return strokeName(dataSet, stroke) + " reaches the point " + pointText(ring[failed]) +
             " of the projected plane, beyond the edge of the projection's map, where there is "
             "no longitude and latitude; GeoJSON holds longitude and latitude only (JSON, SVG "
             "and PNG can show this map)";
    }
  }
  std::vector<const FlowNode*> nodes;
  if (const FlowNode* source = dataSet.source()) nodes.push_back(source);
  for (const FlowNode* destination : dataSet.destinations()) nodes.push_back(destination);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!std::isfinite(nodes[i]->flow)) return "non-finite flow";
    if (!finite(nodes[i]->position)) return "non-finite place position";
    std::size_t failed = 0;
    if (coordinates.projected() && places.size() != nodes.size() &&
        !coordinates.takeBack({nodes[i]->position}, failed)) {
      return "the place " + nodes[i]->name + " (line " + std::to_string(dataSet.placeLine(i)) +
             ") has no longitude and latitude in the projection";
    }
  }
  return std::nullopt;
}

void writeStroke(JsonOut& json, Coordinates& coordinates, const Stroke& stroke,
                 const std::vector<Vec2>& ring) {
  json.raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[");
  coordinates.write(json, ring, "stroke vertex");
  json.raw("]]},\"properties\":{\"kind\":\"stroke\",\"flow\":");
  json.number(stroke.flow, "stroke flow");
  json.raw(",\"width\":");
  json.number(stroke.width, "stroke width");
  json.raw("}}");
}

void writePlace(JsonOut& json, Coordinates& coordinates, const FlowNode& node, const Vec2* asGiven,
                const PlaceMerge* merge) {
  json.raw("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":");
  if (asGiven != nullptr) {
    coordinates.writeAsGiven(json, *asGiven);
  } else {
    coordinates.write(json, {node.position}, "place position");
  }
  json.raw("},\"properties\":{\"kind\":\"");
  json.raw(kindName(node.kind));
  json.raw("\",\"name\":");
  json.string(node.name);
  json.raw(",\"flow\":");
  json.number(node.flow, "flow");
  const auto* members = merge != nullptr ? merge->membersOf(&node) : nullptr;
  if (members != nullptr && members->size() > 1) {
    json.raw(",\"memberCount\":");
    json.integer(static_cast<long long>(members->size()));
    json.raw(",\"members\":[");
    for (std::size_t i = 0; i < members->size(); ++i) {
      if (i) json.raw(",");
      json.string((*members)[i]->name);
    }
    json.raw("]");
  }
  json.raw("}}");
}

}  // namespace

std::optional<std::string> writeGeoJson(std::string& out, const DataSet& dataSet,
                                        const Scene& scene, const PlaneProjection* projection,
                                        std::span<const Vec2> placePositions,
                                        const PlaceMerge* merge, int decimals) {
  std::string text;
  TextSink sink(text);
  if (auto error =
          writeGeoJson(sink, dataSet, scene, projection, placePositions, merge, decimals)) {
    return error;
  }
  out += text;
  return std::nullopt;
}

std::optional<std::string> writeGeoJson(TextSink& out, const DataSet& dataSet, const Scene& scene,
                                        const PlaneProjection* projection,
                                        std::span<const Vec2> placePositions,
                                        const PlaceMerge* merge, int decimals) {
  Coordinates coordinates(projection, decimals);
  // Places where the file put them only for a projected map with one position per place.
  const std::size_t placeCount =
      (dataSet.source() != nullptr ? 1 : 0) + dataSet.destinations().size();
  if (projection == nullptr || placePositions.size() != placeCount) placePositions = {};
  if (auto error = check(dataSet, scene, coordinates, placePositions)) return error;

  JsonOut json(out);
  json.raw("{\"type\":\"FeatureCollection\",\"features\":[");
  bool first = true;
  const auto separate = [&] {
    json.raw(first ? "\n" : ",\n");
    first = false;
  };

  std::array<StrokePair, strokeSections> pairs;
  std::vector<Vec2> ring;
  ring.reserve(2 * strokeSections + 1);
  for (const Stroke& stroke : scene.strokes) {
    if (!tessellateStroke(stroke, pairs)) continue;
    separate();
    strokeRing(pairs, ring);
    writeStroke(json, coordinates, stroke, ring);
  }
  std::size_t place = 0;
  const auto given = [&]() -> const Vec2* {
    const Vec2* p = placePositions.empty() ? nullptr : &placePositions[place];
    ++place;
    return p;
  };
  if (const FlowNode* source = dataSet.source()) {
    separate();
    writePlace(json, coordinates, *source, given(), merge);
  }
  for (const FlowNode* destination : dataSet.destinations()) {
    separate();
    writePlace(json, coordinates, *destination, given(), merge);
  }
  json.raw("\n]}\n");
  return json.error();
}

}  // namespace flowmap
