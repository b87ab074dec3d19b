#include "export/html_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <zlib.h>

#include "export/json_text.h"
#include "scene/flow_colour.h"
#include "scene/flow_text.h"
#include "scene/label_halo.h"
#include "scene/pixel_map.h"
#include "scene/place_symbols.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "scene/text_codec.h"

namespace flowmap {

// The page's script, kept as a file of its own in the sources and built in.
extern const char* const kHtmlPageScript;

namespace {

// Text for HTML character data and attribute values.
void appendHtmlText(std::string& out, std::string_view bytes) {
  for (const char32_t cp : decodeName(bytes)) {
    if (cp == '&') {
      out += "&amp;";
    } else if (cp == '<') {
      out += "&lt;";
    } else if (cp == '>') {
      out += "&gt;";
    } else if (cp == '"') {
      out += "&quot;";
    } else if (cp < 0x20 && cp != '\t' && cp != '\n') {
      continue;
    } else {
      appendUtf8(out, cp);
    }
  }
}

void rgb(std::string& out, const std::array<float, 3>& c) {
  const auto channel = [](float v) { return std::to_string(std::lround(v * 255.0f)); };
  out += "\"rgb(" + channel(c[0]) + "," + channel(c[1]) + "," + channel(c[2]) + ")\"";
}

double unitsPerPixel(const ViewBox& box, int width, int height) {
  const PixelMap map(box, width, height);
  return std::min(std::fabs(map.unitsPerPixelX()), std::fabs(map.unitsPerPixelY()));
}

// Coordinates of the plane written only as finely as the largest zoom shows.
class PlaneNumbers {
 public:
  explicit PlaneNumbers(int decimals) : decimals_(decimals) {}
  void number(std::string& out, double value) const {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
      if (!appendFloat(out, static_cast<float>(std::clamp(value, -1e38, 1e38)))) out += '0';
      return;
    }
    appendFixed(out, value, decimals_);
  }

 private:
  int decimals_ = 6;
};

void flowNumber(std::string& out, float value) {
  if (!appendFloat(out, value)) out += '0';
}

// Names are shared by every column, so a place named in 35 columns is written once.
class NameTable {
 public:
  std::size_t index(const std::string& name) {
    const auto [it, added] = indices_.try_emplace(name, names_.size());
    if (added) names_.push_back(name);
    return it->second;
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::unordered_map<std::string, std::size_t> indices_;
  std::vector<std::string> names_;
};

// The basemap as rings and lines of whole steps of the quantum, each point as the difference
// from the one before (the first from the origin): short integers are most of its size.
void writeBasemap(std::string& out, const BasemapLayer& basemap, double tolerance) {
  const double quantum = tolerance;
  out += "{\"q\":";
  appendFloat(out, static_cast<float>(quantum));
  const auto line = [&](const std::vector<Vec2>& points, std::size_t least) {
    const std::vector<Vec2> kept = simplifyLine(points, tolerance);
    std::string text = "[";
    long long lastX = 0, lastY = 0;
    std::size_t count = 0;
    for (const Vec2 p : kept) {
      const long long x = std::llround(static_cast<double>(p.x) / quantum);
      const long long y = std::llround(static_cast<double>(p.y) / quantum);
      if (count > 0 && x == lastX && y == lastY) continue;
      if (count > 0) text += ',';
      text += std::to_string(x - lastX) + ',' + std::to_string(y - lastY);
      lastX = x;
      lastY = y;
      ++count;
    }
    text += ']';
    return count >= least ? text : std::string();
  };
  out += ",\"land\":[";
  bool firstPolygon = true;
  for (const BasemapLayer::Polygon& polygon : basemap.land) {
    std::string rings;
    for (const BasemapLayer::Ring& ring : polygon) {
      const std::string text = line(ring, 3);
      if (text.empty()) {
        if (rings.empty()) break;  // the outer ring is too small to see: its holes too
        continue;
      }
      if (!rings.empty()) rings += ',';
      rings += text;
    }
    if (rings.empty()) continue;
    if (!firstPolygon) out += ',';
    firstPolygon = false;
    out += '[' + rings + ']';
  }
  out += "],\"borders\":[";
  bool firstLine = true;
  for (const std::vector<Vec2>& border : basemap.borders) {
    const std::string text = line(border, 2);
    if (text.empty()) continue;
    if (!firstLine) out += ',';
    firstLine = false;
    out += text;
  }
  out += "]}";
}

// One column: strokes as flat runs of numbers, labels with their place and their first
// placement, the legend for the first view, and what the tooltips say.
void writeColumn(std::string& out, const HtmlColumn& column, const PixelMap& map,
                 const PlaneNumbers& numbers, NameTable& names) {
  const Scene& scene = *column.scene;
  out += "{\"name\":";
  appendJsonString(out, column.name);
  out += ",\"total\":";
  flowNumber(out, column.root != nullptr ? column.root->flow : 0.0f);
  // Boxes of inner nodes: centre x and y, half width and height, then the colour's red,
  // green, blue and opacity.
  if (!scene.boxes.empty()) {
    out += ",\"boxes\":[";
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
      const BoxItem& item = scene.boxes[i];
      if (i > 0) out += ',';
      for (const float v :
           {item.box.centerX(), item.box.centerY(), item.box.halfWidth(), item.box.halfHeight()}) {
        numbers.number(out, static_cast<double>(v));
        out += ',';
      }
      for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) out += ',';
        appendFixed(out, static_cast<double>(item.rgba[k]), 3);
      }
    }
    out += ']';
  }
  // Strokes in drawing order: x0,y0 .. x3,y3 (the cubic curve), width, flow.
  out += ",\"strokes\":[";
  std::vector<std::uint32_t> strokes;
  for (const Scene::Item& item : scene.order) {
    if (item.type == Scene::Item::Type::Stroke) strokes.push_back(item.index);
  }
  bool first = true;
  for (const std::uint32_t i : strokes) {
    const Stroke& stroke = scene.strokes[i];
    const std::array<Vec2, 4> curve = bezierPoints(stroke.points);
    if (!first) out += ',';
    first = false;
    for (const Vec2 p : curve) {
      numbers.number(out, static_cast<double>(p.x));
      out += ',';
      numbers.number(out, static_cast<double>(p.y));
      out += ',';
    }
    numbers.number(out, static_cast<double>(std::fabs(stroke.width)));
    out += ',';
    flowNumber(out, stroke.flow);
  }
  out += ']';
  if (!scene.strokeColors.empty()) {
    out += ",\"colours\":[";
    for (std::size_t k = 0; k < strokes.size(); ++k) {
      if (k > 0) out += ',';
      rgb(out, scene.strokeColors[strokes[k]]);
    }
    out += ']';
  }
  // What a stroke's tooltip names: the one destination it leads to (its name's index), or
  // how many lie under it (as a negative number).
  if (column.root != nullptr) {
    const PickIndex picks(scene, column.root);
    out += ",\"under\":[";
    for (std::size_t k = 0; k < strokes.size(); ++k) {
      if (k > 0) out += ',';
      if (const FlowNode* sole = picks.soleDestination(strokes[k])) {
        out += std::to_string(names.index(sole->name));
      } else {
        out += std::to_string(-static_cast<long long>(picks.destinationsUnder(strokes[k])));
      }
    }
    out += ']';
  }
  // Labels: name, anchor x and y, the place's x and y, size, flow, and for the first view
  // whether it is shown and its pen's offset from its own pen (placement's doing).
  out += ",\"labels\":[";
  const std::vector<PlacedLabel>* placed = column.overlays.placedLabels;
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    const Label& label = scene.labels[i];
    if (i > 0) out += ',';
    out += '[' + std::to_string(names.index(label.text)) + ',' + std::to_string(label.x) + ',' +
           std::to_string(label.y) + ',';
    const Vec2 place = label.node != nullptr
                           ? label.node->position
                           : Vec2{static_cast<float>(label.x), static_cast<float>(label.y)};
    numbers.number(out, static_cast<double>(place.x));
    out += ',';
    numbers.number(out, static_cast<double>(place.y));
    out += ',' + std::to_string(label.size) + ',';
    flowNumber(out, label.node != nullptr ? label.node->flow : 0.0f);
    int penX = 0, penY = 0;
    ownPen(map, label, penX, penY);
    if (placed != nullptr && i < placed->size()) {
      const PlacedLabel& p = (*placed)[i];
      out += p.shown ? ",1," : ",0,";
      out += std::to_string(p.penX - penX) + ',' + std::to_string(p.penY - penY);
      if (p.shown && p.leader) {
        const LeaderLine& l = *p.leader;
        for (const float v : {l.x0 - static_cast<float>(penX), l.y0 - static_cast<float>(penY),
                              l.x1 - static_cast<float>(penX), l.y1 - static_cast<float>(penY)}) {
          out += ',';
          appendFixed(out, static_cast<double>(v), 2);
        }
      }
    } else {
      out += ",1,0,0";
    }
    out += ']';
  }
  out += ']';
  // A group's tooltip: its label's index, how many places it stands for, then the largest
  // members' names and flows, as many as the window lists.
  if (column.merge != nullptr) {
    out += ",\"members\":[";
    bool firstGroup = true;
    for (std::size_t i = 0; i < scene.labels.size(); ++i) {
      const auto* members = column.merge->membersOf(scene.labels[i].node);
      if (members == nullptr || members->size() < 2) continue;
      if (!firstGroup) out += ',';
      firstGroup = false;
      out += '[' + std::to_string(i) + ',' + std::to_string(members->size());
      const std::size_t listed = std::min(members->size(), PickIndex::kListedMembers);
      for (std::size_t k = 0; k < listed; ++k) {
        out += ',' + std::to_string(names.index((*members)[k]->name)) + ',';
        flowNumber(out, (*members)[k]->flow);
      }
      out += ']';
    }
    out += ']';
  }
  // The places' circles: x and y in the plane, radius in pixels at any zoom, 1 for a group.
  if (const auto* symbols = column.overlays.symbols; symbols != nullptr) {
    out += ",\"symbols\":[";
    bool firstSymbol = true;
    for (const PlaceSymbol& symbol : *symbols) {
      if (!(symbol.radius > 0.0f)) continue;
      if (!firstSymbol) out += ',';
      firstSymbol = false;
      numbers.number(out, static_cast<double>(symbol.position.x));
      out += ',';
      numbers.number(out, static_cast<double>(symbol.position.y));
      out += ',';
      appendFixed(out, static_cast<double>(symbol.radius), 2);
      out += symbol.group ? ",1" : ",0";
    }
    out += ']';
  }
  out += ",\"importance\":[";
  for (std::size_t i = 0; i < column.importance.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(column.importance[i]);
  }
  out += ']';
  if (const Legend* legend = column.overlays.legend; legend != nullptr && !legend->empty()) {
    // Each row's flow as the width it is drawn at, in the plane's units, so the page can draw
    // the samples as thick as the strokes at any zoom.
    out += ",\"legend\":{\"rows\":[";
    for (std::size_t k = 0; k < legend->entries.size(); ++k) {
      const LegendEntry& e = legend->entries[k];
      if (k > 0) out += ',';
      out += '[';
      appendJsonString(out, e.text);
      out += ',';
      rgb(out, e.colour);
      out += ',';
      appendFloat(out, static_cast<float>(static_cast<double>(e.thickness) * map.unitsPerPixelY()));
      out += ']';
    }
    out += ']';
    // The circles' flows and their radii in pixels, as the pictures show them.
    if (!legend->circles.empty()) {
      out += ",\"circles\":[";
      for (std::size_t k = 0; k < legend->circles.size(); ++k) {
        if (k > 0) out += ',';
        out += '[';
        appendJsonString(out, legend->circles[k].text);
        out += ',';
        appendFixed(out, static_cast<double>(legend->circles[k].radius), 2);
        out += ']';
      }
      out += ']';
    }
    if (legend->ramp) {
      out += ",\"ramp\":[";
      appendJsonString(out, legend->ramp->lowText);
      out += ',';
      appendJsonString(out, legend->ramp->highText);
      out += ']';
    }
    out += '}';
  }
  out += '}';
}

// The flows of every column as a table: one row per place, largest first, one column of
// flows per count column (or the flow and its share of the total for a map of its own).
void writeFlowTable(std::string& out, const HtmlPage& page) {
  std::map<std::string, std::vector<double>> rows;
  for (std::size_t c = 0; c < page.columns.size(); ++c) {
    const HtmlColumn& column = page.columns[c];
    for (const Label& label : column.scene->labels) {
      if (label.node == nullptr || label.node == column.root) continue;
      auto& flows = rows[label.text];
      flows.resize(page.columns.size(), std::nan(""));
      flows[c] = static_cast<double>(label.node->flow);
    }
  }
  std::vector<std::pair<std::string, std::vector<double>>> sorted(rows.begin(), rows.end());
  const auto largest = [](const std::vector<double>& flows) {
    double most = 0.0;
    for (const double f : flows) {
      if (!std::isnan(f)) most = std::max(most, f);
    }
    return most;
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    return largest(a.second) > largest(b.second);
  });
  const bool several = page.columns.size() > 1;
  out += "<table id=\"flows\"><thead><tr><th scope=\"col\">Place</th>";
  if (several) {
    for (const HtmlColumn& column : page.columns) {
      out += "<th scope=\"col\">";
      appendHtmlText(out, column.name);
      out += "</th>";
    }
  } else {
    out += "<th scope=\"col\">Flow</th><th scope=\"col\">Share</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  const double total = page.columns.empty() || page.columns[0].root == nullptr
                           ? 0.0
                           : static_cast<double>(page.columns[0].root->flow);
  for (const auto& [name, flows] : sorted) {
    out += "<tr><th scope=\"row\">";
    appendHtmlText(out, name);
    out += "</th>";
    for (const double flow : flows) {
      out += "<td>";
      if (!std::isnan(flow)) out += formatFlow(flow);
      out += "</td>";
    }
    if (!several) out += "<td>" + formatShare(flows[0], total) + "</td>";
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";
}

constexpr std::string_view kStyle = R"(
html,body{margin:0;height:100%;overflow:hidden;font-family:Verdana,'DejaVu Sans',sans-serif}
#map,#basemap{position:fixed;left:0;top:0;width:100%;height:100%;transform-origin:0 0}
#basemap{background:white}
#map{cursor:grab;touch-action:none}
#map.dragging{cursor:grabbing}
#panel{position:fixed;right:8px;top:8px;max-width:360px;max-height:calc(100% - 32px);
overflow:auto;background:rgba(255,255,255,.92);border:1px solid #999;padding:8px 10px;
font-size:13px}
#panel h1{font-size:16px;margin:0 0 4px}
#panel p{margin:0 0 6px}
#panel .row{display:flex;gap:6px;align-items:center;margin:4px 0}
#panel input[type=range]{flex:1}
#flows{border-collapse:collapse;font-size:12px}
#flows th,#flows td{padding:1px 6px;text-align:right;border-bottom:1px solid #ddd}
#flows th[scope=row]{text-align:left;font-weight:normal}
#tip{position:fixed;pointer-events:none;background:#ffffe1;border:1px solid #777;padding:3px 6px;
font-size:12px;white-space:pre;display:none}
)";

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& out, const unsigned char* bytes, std::size_t size) {
  out.reserve(out.size() + (size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < size) {
    const unsigned v =
        (unsigned{bytes[i]} << 16) | (i + 1 < size ? unsigned{bytes[i + 1]} << 8 : 0);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// Text the page inflates as it opens, as a script element of its own: deflated (the zlib
// format, which browsers' DecompressionStream reads as "deflate"), then base64. Numbers are
// most of a map's text and shrink to a third.
void appendDeflated(std::string& out, const std::string& id, std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    size = 0;  // only when memory runs out; the page then says it has no data
  }
  out += "<script type=\"application/octet-stream\" id=\"" + id + "\">";
  appendBase64(out, packed.data(), size);
  out += "</script>\n";
}

}  // namespace

int htmlDecimals(const ViewBox& box, int width, int height) {
  const double step = unitsPerPixel(box, width, height) / htmlMaxZoom / 10.0;
  if (!std::isfinite(step) || !(step > 0.0)) return 6;
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 12);
}

std::vector<Vec2> simplifyLine(const std::vector<Vec2>& points, double tolerance) {
  if (points.size() <= 2 || !(tolerance > 0.0)) return points;
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, points.size() - 1}};
  const double limit = tolerance * tolerance;
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    const double ax = static_cast<double>(points[a].x), ay = static_cast<double>(points[a].y);
    const double dx = static_cast<double>(points[b].x) - ax;
    const double dy = static_cast<double>(points[b].y) - ay;
    const double length = dx * dx + dy * dy;
    double farthest = -1.0;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      double px = static_cast<double>(points[i].x) - ax;
      double py = static_cast<double>(points[i].y) - ay;
      if (length > 0.0) {
        const double t = std::clamp((px * dx + py * dy) / length, 0.0, 1.0);
        px -= t * dx;
        py -= t * dy;
      }
      const double distance = px * px + py * py;
      if (distance > farthest) {
        farthest = distance;
        at = i;
      }
    }
    if (farthest > limit) {
      keep[at] = true;
      stack.emplace_back(a, at);
      stack.emplace_back(at, b);
    }
  }
  std::vector<Vec2> kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) kept.push_back(points[i]);
  }
  return kept;
}

void writeHtml(TextSink& sink, const HtmlPage& page) {
  std::string& out = sink.text();
  const ViewBox box = projectionBox(page.box);
  const PixelMap map(page.box, page.width, page.height);
  const double pixel = unitsPerPixel(page.box, page.width, page.height);
  const PlaneNumbers numbers(htmlDecimals(page.box, page.width, page.height));

  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Nothing may be fetched: not even a favicon.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:\">\n";
  out += "<link rel=\"icon\" href=\"data:,\">\n<title>";
  appendHtmlText(out, page.title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
  out += "<canvas id=\"basemap\" aria-hidden=\"true\"></canvas>\n";
  out += "<canvas id=\"map\" role=\"img\" aria-label=\"";
  appendHtmlText(out, page.description);
  out += "\"></canvas>\n<div id=\"panel\">\n<h1>";
  appendHtmlText(out, page.title);
  out += "</h1>\n<p id=\"description\">";
  appendHtmlText(out, page.description);
  out += "</p>\n";
  if (page.columns.size() > 1) {
    out +=
        "<div class=\"row\"><button id=\"play\" type=\"button\">Play</button>"
        "<input id=\"column\" type=\"range\" min=\"0\" max=\"" +
        std::to_string(page.columns.size() - 1) +
        "\" value=\"0\" step=\"1\" aria-label=\"Count column\"><output id=\"column-name\">";
    appendHtmlText(out, page.columns[0].name);
    out += "</output></div>\n";
  }
  out +=
      "<div class=\"row\"><button id=\"fit\" type=\"button\">Fit map</button>"
      "<a id=\"geojson\" href=\"#\" download=\"flowmap.geojson\">Download GeoJSON</a></div>\n";
  out += "<details><summary>Flows</summary>\n";
  writeFlowTable(out, page);
  out += "</details>\n</div>\n<div id=\"tip\" role=\"tooltip\"></div>\n";
  sink.flushIfFull();

  // The map's data for the script.
  std::string data = "{\"width\":" + std::to_string(page.width) +
                     ",\"height\":" + std::to_string(page.height) + ",\"box\":[";
  for (const float v : {box.left, box.right, box.top, box.bottom}) {
    appendFloat(data, v);
    data += v == box.bottom ? "]" : ",";
  }
  data += ",\"maxZoom\":";
  appendFixed(data, htmlMaxZoom, 0);
  data += ",\"placeLabels\":";
  data += page.placeLabels ? "true" : "false";
  data += ",\"halo\":";
  data += !page.columns.empty() && page.columns[0].scene->labelHalos ? "true" : "false";
  data += ",\"haloWidth\":";
  appendFixed(data, 2.0 * static_cast<double>(labelHaloRadius), 2);
  data += ",\"labelSize\":" + std::to_string(labelSize) + ",\"strokeColour\":";
  rgb(data, strokeColor);
  data += ",\"leaderColour\":";
  rgb(data, leaderColor);
  data += ",\"land\":";
  rgb(data, basemapLandColor);
  data += ",\"border\":";
  rgb(data, basemapBorderColor);
  data += ",\"ramp\":[";
  const auto stops = rampStops();
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) data += ',';
    rgb(data, stops[i]);
  }
  data += ']';
  if (!page.columns.empty() && page.columns[0].overlays.symbols != nullptr) {
    data += ",\"symbolFill\":";
    rgb(data, {symbolFill[0], symbolFill[1], symbolFill[2]});
    data += ",\"symbolOpacity\":";
    appendFixed(data, static_cast<double>(symbolFill[3]), 2);
    data += ",\"symbolOutline\":";
    appendFixed(data, static_cast<double>(kSymbolOutline), 2);
    data += ",\"groupRing\":";
    rgb(data, groupRingColour);
    data += ",\"groupRingGap\":";
    appendFixed(data, static_cast<double>(kGroupRingGap), 2);
  }
  if (page.basemap != nullptr && !page.basemap->empty()) {
    data += ",\"basemap\":";
    // Half a pixel at the largest zoom.
    writeBasemap(data, *page.basemap, pixel / htmlMaxZoom / 2.0);
  }
  NameTable names;
  data += ",\"columns\":[";
  for (std::size_t c = 0; c < page.columns.size(); ++c) {
    if (c > 0) data += ',';
    writeColumn(data, page.columns[c], map, numbers, names);
  }
  data += "],\"names\":[";
  for (std::size_t i = 0; i < names.names().size(); ++i) {
    if (i > 0) data += ',';
    appendJsonString(data, names.names()[i]);
  }
  data += "]}";
  appendDeflated(out, "flowmap-data", data);
  sink.flushIfFull();
  // Each column's GeoJSON, inflated only when it is downloaded.
  for (std::size_t c = 0; c < page.columns.size(); ++c) {
    appendDeflated(out, "geojson-" + std::to_string(c), page.columns[c].geojson);
    sink.flushIfFull();
  }
  out += "<script>\n";
  out += kHtmlPageScript;
  out += "</script>\n</body>\n</html>\n";
}

}  // namespace flowmap
