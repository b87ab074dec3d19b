#include "export/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <future>
#include <string_view>
#include <vector>

#include "export/json_text.h"
#include "scene/flow_colour.h"
#include "scene/label_halo.h"
#include "scene/pixel_map.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "scene/text_codec.h"

namespace flowmap {

namespace {

// Shortest float text; SVG has no spelling for infinities or NaN, so those become 0.
void number(std::string& out, float value) {
  if (!appendFloat(out, value)) out += '0';
}

void point(std::string& out, Vec2 p) {
  number(out, p.x);
  out += ',';
  number(out, -p.y);  // SVG's y grows downwards
}

void color(std::string& out, float r, float g, float b) {
  const auto channel = [](float v) { return std::to_string(std::lround(v * 255.0f)); };
  out += "rgb(" + channel(r) + "," + channel(g) + "," + channel(b) + ")";
}

// XML character data: markup characters escaped, characters XML 1.0 cannot hold dropped.
void appendXmlText(std::string& out, std::string_view bytes) {
  for (const char32_t cp : decodeName(bytes)) {
    if (cp == '&') {
      out += "&amp;";
    } else if (cp == '<') {
      out += "&lt;";
    } else if (cp == '>') {
      out += "&gt;";
    } else if (cp == '"') {
      out += "&quot;";
    } else if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE ||
               cp == 0xFFFF) {
      continue;
    } else {
      appendUtf8(out, cp);
    }
  }
}

void writeBox(std::string& out, const BoxItem& item) {
  const BoundingBox& b = item.box;
  out += "<rect x=\"";
  number(out, b.centerX() - b.halfWidth());
  out += "\" y=\"";
  number(out, -(b.centerY() + b.halfHeight()));
  out += "\" width=\"";
  number(out, b.halfWidth() + b.halfWidth());
  out += "\" height=\"";
  number(out, b.halfHeight() + b.halfHeight());
  out += "\" fill=\"";
  color(out, item.rgba[0], item.rgba[1], item.rgba[2]);
  out += "\" fill-opacity=\"";
  number(out, item.rgba[3]);
  out += "\"/>\n";
}

// A picture coordinate to the hundredth of a pixel (or to decimals places), trailing zeros
// dropped. Far outside any picture (a map's outliers at a high zoom) a float's digits are
// enough.
void pixelNumber(std::string& out, double value, int decimals = 2) {
  if (!std::isfinite(value)) value = 0.0;
  if (std::fabs(value) >= 1e9) {
    number(out, static_cast<float>(std::clamp(value, -1e38, 1e38)));
    return;
  }
  appendFixed(out, value, decimals);
}

// Formatting numbers is most of an export's time: items [0, count) are written in pieces, a
// second thread formatting every other piece, and the pieces go out in order.
template <typename WriteRange>
void writeInPieces(TextSink& sink, std::size_t count, const WriteRange& writeRange) {
  constexpr std::size_t kPiece = 1024;
  std::string& out = sink.text();
  for (std::size_t begin = 0; begin < count; begin += 2 * kPiece) {
    const std::size_t middle = std::min(begin + kPiece, count);
    const std::size_t end = std::min(begin + 2 * kPiece, count);
    std::future<std::string> second;
    if (middle < end) {
      second = std::async(std::launch::async, [&writeRange, middle, end] {
        std::string text;
        writeRange(text, middle, end, nullptr);
        return text;
      });
    }
    writeRange(out, begin, middle, &sink);
    if (second.valid()) sink.append(second.get());
  }
}

// Opens the group of one layer, which vector editors show as a layer of that name; the caller
// adds its own attributes and closes the tag.
void openLayer(std::string& out, const char* id, const char* name) {
  out += "<g id=\"";
  out += id;
  out += "\" inkscape:groupmode=\"layer\" inkscape:label=\"";
  out += name;
  out += '"';
}

// Coordinates in the view box's units, to a hundredth of the picture's smaller pixel: finer
// than any picture shows, and a fraction of the digits of a float's shortest text.
class DataNumbers {
 public:
  DataNumbers(float unitsPerPixelX, float unitsPerPixelY) {
    const double pixel = std::min(std::fabs(static_cast<double>(unitsPerPixelX)),
                                  std::fabs(static_cast<double>(unitsPerPixelY)));
    const double step = pixel / 100.0;
    if (std::isfinite(step) && step > 0.0) {
      decimals_ = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 12);
    }
  }
  void number(std::string& out, float value) const {
    // Beyond the range fixed decimals are written for, a float's digits are enough.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15f) {
      flowmap::number(out, value);
      return;
    }
    appendFixed(out, static_cast<double>(value), decimals_);
  }
  void point(std::string& out, Vec2 p) const {
    number(out, p.x);
    out += ',';
    number(out, -p.y);  // SVG's y grows downwards
  }

 private:
  int decimals_ = 6;
};

bool goesNowhere(const std::array<Vec2, 4>& curve) {
  return std::all_of(curve.begin(), curve.end(), [&](const Vec2& p) { return p == curve[0]; });
}

// A colour of its own on an element whose group has the usual stroke colour.
void strokeColorAttribute(std::string& out, const Scene& scene, std::size_t i) {
  if (scene.strokeColors.empty()) return;
  const auto& rgb = scene.strokeColors[i];
  out += " stroke=\"";
  color(out, rgb[0], rgb[1], rgb[2]);
  out += '"';
}

// One stroke's hairline as a piece of path data: its centre line, the same cubic curve as the
// stroke, in picture pixels. False for a stroke that goes nowhere and so draws nothing.
bool hairlineData(std::string& out, const Stroke& stroke, const PixelMap& map) {
  const std::array<Vec2, 4> curve = bezierPoints(stroke.points);
  if (goesNowhere(curve)) return false;
  // A crisp line one pixel wide needs no finer place than a tenth of a pixel.
  for (std::size_t k = 0; k < curve.size(); ++k) {
    out += k == 0 ? "M" : k == 1 ? "C" : " ";
    pixelNumber(out, map.pictureX(static_cast<double>(curve[k].x)), 1);
    out += ',';
    pixelNumber(out, map.pictureY(static_cast<double>(curve[k].y)), 1);
  }
  return true;
}

// The transform from picture pixels (origin top-left, y down) to the view box's units.
void pixelTransform(std::string& out, const ViewBox& box, float unitsPerPixelX,
                    float unitsPerPixelY) {
  out += "matrix(";
  number(out, unitsPerPixelX);
  out += " 0 0 ";
  number(out, unitsPerPixelY);
  out += ' ';
  number(out, box.left);
  out += ' ';
  number(out, -box.top);
  out += ')';
}

// Which scene items a layer writes, in drawing order.
template <typename WriteItem>
void writeStrokeItems(TextSink& sink, const Scene& scene, const WriteItem& writeItem) {
  writeInPieces(sink, scene.order.size(),
                [&](std::string& to, std::size_t begin, std::size_t end, TextSink* flush) {
                  for (std::size_t i = begin; i < end; ++i) {
                    const Scene::Item& item = scene.order[i];
                    if (item.type != Scene::Item::Type::Stroke) continue;
                    writeItem(to, item.index);
                    if (flush != nullptr) flush->flushIfFull();
                  }
                });
}

// The hairlines, one pixel wide along the centre of every stroke, under the strokes. Their
// points are in picture pixels and the group's transform takes them back to the view box's
// units, so the width of 1 is one pixel on both axes in every client, whatever the view box's
// scales; crisp edges keep their pixels the full colour.
void writeHairlines(TextSink& sink, const Scene& scene, const PixelMap& map, const ViewBox& box,
                    float unitsPerPixelX, float unitsPerPixelY, const std::string& fill) {
  std::string& out = sink.text();
  openLayer(out, "hairlines", "Hairlines");
  out += " fill=\"none\" stroke=\"" + fill +
         "\" stroke-width=\"1\" stroke-linejoin=\"round\" shape-rendering=\"crispEdges\" "
         "transform=\"";
  pixelTransform(out, box, unitsPerPixelX, unitsPerPixelY);
  out += "\">\n";
  // The hairlines of a run of strokes of one colour make one path of many pieces: a hairline
  // is no shape to edit on its own, and the elements would be a large part of a big map's SVG.
  writeInPieces(sink, scene.order.size(),
                [&](std::string& to, std::size_t begin, std::size_t end, TextSink* flush) {
                  std::string colour;  // of the open path; empty when none is open
                  std::string next;
                  for (std::size_t i = begin; i < end; ++i) {
                    const Scene::Item& item = scene.order[i];
                    if (item.type != Scene::Item::Type::Stroke) continue;
                    next.clear();
                    strokeColorAttribute(next, scene, item.index);
                    if (next.empty()) next = " ";
                    if (next != colour) {
                      if (!colour.empty()) to += "\"/>\n";
                      to += "<path";
                      if (next != " ") to += next;
                      to += " d=\"";
                      colour = next;
                    }
                    hairlineData(to, scene.strokes[item.index], map);
                    if (flush != nullptr) flush->flushIfFull();
                  }
                  if (!colour.empty()) to += "\"/>\n";
                });
  out += "</g>\n";
}

// One stroke as a path: its cubic curve, stroked as wide as the stroke with butt ends, with
// the flow through its edge.
void writeStroke(std::string& out, const Scene& scene, std::size_t i, const DataNumbers& numbers) {
  const Stroke& stroke = scene.strokes[i];
  const std::array<Vec2, 4> curve = bezierPoints(stroke.points);
  if (goesNowhere(curve)) return;
  out += "<path d=\"M";
  numbers.point(out, curve[0]);
  out += 'C';
  numbers.point(out, curve[1]);
  out += ' ';
  numbers.point(out, curve[2]);
  out += ' ';
  numbers.point(out, curve[3]);
  // A negative width (a minimum above the maximum can give one) draws as wide as its size;
  // widths are as exact as coordinates.
  out += "\" stroke-width=\"";
  numbers.number(out, std::fabs(stroke.width));
  out += "\" data-flow=\"";
  number(out, stroke.flow);
  out += '"';
  strokeColorAttribute(out, scene, i);
  out += "/>\n";
}

constexpr const char* kFontFamily = "Verdana, 'DejaVu Sans', sans-serif";

// One label in picture pixels, its pen at (penX, penY), named by data-name.
void writeLabelText(std::string& out, const Label& label, int penX, int penY) {
  out += "<text x=\"";
  out += std::to_string(penX);
  out += "\" y=\"";
  out += std::to_string(penY);
  out += '"';
  if (label.size != labelSize) out += " font-size=\"" + std::to_string(label.size) + '"';
  out += " data-name=\"";
  appendXmlText(out, label.text);
  out += "\">";
  appendXmlText(out, label.text);
  out += "</text>\n";
}

// The labels, over every stroke, in picture pixels (the group's transform takes them to the
// view box's units, so glyphs keep their pixel proportions): the shown ones where placement put
// them, or else every label at its own pen, where the view draws it.
void writeLabels(TextSink& sink, const Scene& scene, const std::vector<PlacedLabel>* placed,
                 const PixelMap& map, const ViewBox& box, float unitsPerPixelX,
                 float unitsPerPixelY) {
  std::string& out = sink.text();
  openLayer(out, "labels", "Labels");
  out += " fill=\"black\" font-family=\"";
  out += kFontFamily;
  out += "\" font-size=\"" + std::to_string(labelSize) + "\"";
  if (scene.labelHalos) {
    // The halo: a white outline of 1.5 pixels either side of each glyph's edge, painted
    // under its fill.
    out += " stroke=\"white\" stroke-width=\"";
    appendFixed(out, 2.0 * static_cast<double>(labelHaloRadius), 2);
    out += "\" stroke-linejoin=\"round\" paint-order=\"stroke\"";
  }
  out += " transform=\"";
  pixelTransform(out, box, unitsPerPixelX, unitsPerPixelY);
  out += "\">\n";
  if (placed != nullptr) {
    for (std::size_t i = 0; i < placed->size() && i < scene.labels.size(); ++i) {
      const PlacedLabel& p = (*placed)[i];
      if (p.shown) writeLabelText(out, scene.labels[i], p.penX, p.penY);
      sink.flushIfFull();
    }
  } else {
    for (const Scene::Item& item : scene.order) {
      if (item.type != Scene::Item::Type::Label) continue;
      const Label& label = scene.labels[item.index];
      int penX = 0, penY = 0;
      ownPen(map, label, penX, penY);
      writeLabelText(out, label, penX, penY);
      sink.flushIfFull();
    }
  }
  out += "</g>\n";
}

// The leaders of labels drawn away from their places, thin grey lines in picture pixels,
// crisp as the view draws them.
void writeLeaders(std::string& out, const std::vector<PlacedLabel>& placed, const ViewBox& box,
                  float unitsPerPixelX, float unitsPerPixelY) {
  openLayer(out, "leaders", "Leaders");
  out += " fill=\"none\" stroke=\"";
  color(out, leaderColor[0], leaderColor[1], leaderColor[2]);
  out += "\" stroke-width=\"1\" shape-rendering=\"crispEdges\" transform=\"";
  pixelTransform(out, box, unitsPerPixelX, unitsPerPixelY);
  out += "\">\n";
  for (const PlacedLabel& p : placed) {
    if (!p.shown || !p.leader) continue;
    out += "<path d=\"M";
    pixelNumber(out, static_cast<double>(p.leader->x0));
    out += ',';
    pixelNumber(out, static_cast<double>(p.leader->y0));
    out += 'L';
    pixelNumber(out, static_cast<double>(p.leader->x1));
    out += ',';
    pixelNumber(out, static_cast<double>(p.leader->y1));
    out += "\"/>\n";
  }
  out += "</g>\n";
}

bool outside(const std::vector<Vec2>& points, const ViewBox& box) {
  float minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
  for (const Vec2 p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return maxX < box.left || minX > box.right || maxY < box.bottom || minY > box.top;
}

void pathData(std::string& out, const std::vector<Vec2>& points, bool close) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    out += i == 0 ? 'M' : 'L';
    point(out, points[i]);
  }
  if (close) out += 'Z';
}

void writeBasemap(std::string& out, const BasemapLayer& basemap, const ViewBox& box,
                  float lineWidth) {
  openLayer(out, "basemap", "Basemap");
  out += ">\n<g fill=\"";
  color(out, basemapLandColor[0], basemapLandColor[1], basemapLandColor[2]);
  out += "\" fill-rule=\"evenodd\" stroke=\"none\">\n";
  for (const BasemapLayer::Polygon& polygon : basemap.land) {
    if (outside(polygon.front(), box)) continue;
    out += "<path d=\"";
    for (const BasemapLayer::Ring& ring : polygon) pathData(out, ring, true);
    out += "\"/>\n";
  }
  out += "</g>\n<g fill=\"none\" stroke=\"";
  color(out, basemapBorderColor[0], basemapBorderColor[1], basemapBorderColor[2]);
  out += "\" stroke-width=\"";
  number(out, lineWidth);
  out += "\" stroke-linejoin=\"round\">\n";
  for (const std::vector<Vec2>& line : basemap.borders) {
    if (outside(line, box)) continue;
    out += "<path d=\"";
    pathData(out, line, false);
    out += "\"/>\n";
  }
  out += "</g>\n</g>\n";
}

// The places' circles in picture pixels, over the strokes and under the labels.
void writeSymbols(TextSink& sink, const std::vector<PlaceSymbol>& symbols, const PixelMap& map,
                  const ViewBox& box, float unitsPerPixelX, float unitsPerPixelY) {
  std::string& out = sink.text();
  openLayer(out, "symbols", "Symbols");
  out += " fill=\"";
  color(out, symbolFill[0], symbolFill[1], symbolFill[2]);
  out += "\" fill-opacity=\"";
  appendFixed(out, static_cast<double>(symbolFill[3]), 2);
  out += "\" stroke=\"white\" stroke-width=\"";
  appendFixed(out, static_cast<double>(kSymbolOutline), 2);
  out += "\" transform=\"";
  pixelTransform(out, box, unitsPerPixelX, unitsPerPixelY);
  out += "\">\n";
  const auto circle = [&](const PlaceSymbol& symbol, float radius) {
    out += "<circle cx=\"";
    pixelNumber(out, map.pictureX(static_cast<double>(symbol.position.x)));
    out += "\" cy=\"";
    pixelNumber(out, map.pictureY(static_cast<double>(symbol.position.y)));
    out += "\" r=\"";
    pixelNumber(out, static_cast<double>(radius));
    out += '"';
  };
  for (const PlaceSymbol& symbol : symbols) {
    if (!(symbol.radius > 0.0f)) continue;
    circle(symbol, symbol.radius);
    out += "/>\n";
    if (symbol.group) {
      // A group's second ring tells it from a place drawn alone.
      circle(symbol, symbol.radius + kGroupRingGap);
      out += " fill=\"none\" stroke=\"";
      color(out, groupRingColour[0], groupRingColour[1], groupRingColour[2]);
      out += "\"/>\n";
    }
    sink.flushIfFull();
  }
  out += "</g>\n";
}

// The legend in picture pixels: a transform takes pixels to the view box's units, so the
// panel, samples and text keep their pixel sizes.
void writeLegend(std::string& out, const Legend& legend, const ViewBox& box, float unitsPerPixelX,
                 float unitsPerPixelY) {
  if (legend.empty()) return;
  openLayer(out, "legend", "Legend");
  out += " transform=\"";
  pixelTransform(out, box, unitsPerPixelX, unitsPerPixelY);
  out += "\" font-family=\"";
  out += kFontFamily;
  out += "\">\n";
  const PixelBox& f = legend.frame;
  out += "<rect x=\"" + std::to_string(f.x0) + ".5\" y=\"" + std::to_string(f.y0) +
         ".5\" width=\"" + std::to_string(f.x1 - f.x0 - 1) + "\" height=\"" +
         std::to_string(f.y1 - f.y0 - 1) +
         "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"rgb(153,153,153)\" "
         "stroke-width=\"1\"/>\n";
  const auto text = [&](const std::string& value, int penX, int penY) {
    out += "<text fill=\"black\" font-size=\"" + std::to_string(legend.textSize) + "\" x=\"" +
           std::to_string(penX) + "\" y=\"" + std::to_string(penY) + "\">";
    appendXmlText(out, value);
    out += "</text>\n";
  };
  for (const LegendEntry& e : legend.entries) {
    out += "<rect x=\"";
    number(out, e.sampleX0);
    out += "\" y=\"";
    number(out, e.sampleY0);
    out += "\" width=\"";
    number(out, e.sampleX1 - e.sampleX0);
    out += "\" height=\"";
    number(out, e.sampleY1 - e.sampleY0);
    out += "\" fill=\"";
    color(out, e.colour[0], e.colour[1], e.colour[2]);
    out += "\"/>\n";
    text(e.text, e.penX, e.penY);
  }
  for (const LegendCircle& c : legend.circles) {
    out += "<circle cx=\"";
    number(out, c.centreX);
    out += "\" cy=\"";
    number(out, c.centreY);
    out += "\" r=\"";
    number(out, c.radius);
    out += "\" fill=\"";
    color(out, symbolFill[0], symbolFill[1], symbolFill[2]);
    out += "\" fill-opacity=\"";
    appendFixed(out, static_cast<double>(symbolFill[3]), 2);
    out += "\"/>\n";
    text(c.text, c.penX, c.penY);
  }
  if (legend.ramp) {
    // The ramp down the bar through its stops, lightest at the top.
    const LegendRamp& ramp = *legend.ramp;
    const auto stops = rampStops();
    out += "<linearGradient id=\"flow-ramp\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n";
    for (std::size_t i = 0; i < stops.size(); ++i) {
      out += "<stop offset=\"";
      appendFixed(out, static_cast<double>(i) / static_cast<double>(stops.size() - 1), 4);
      out += "\" stop-color=\"";
      color(out, stops[i][0], stops[i][1], stops[i][2]);
      out += "\"/>\n";
    }
    out += "</linearGradient>\n";
    out += "<rect x=\"" + std::to_string(ramp.bar.x0) + "\" y=\"" + std::to_string(ramp.bar.y0) +
           "\" width=\"" + std::to_string(ramp.bar.x1 - ramp.bar.x0) + "\" height=\"" +
           std::to_string(ramp.bar.y1 - ramp.bar.y0) + "\" fill=\"url(#flow-ramp)\"/>\n";
    text(ramp.lowText, ramp.lowPenX, ramp.lowPenY);
    text(ramp.highText, ramp.highPenX, ramp.highPenY);
  }
  out += "</g>\n";
}

}  // namespace

void writeSvg(std::string& out, const Scene& scene, const ViewBox& viewBox, int width, int height,
              const Overlays& overlays, const BasemapLayer* basemap) {
  TextSink sink(out);
  writeSvg(sink, scene, viewBox, width, height, overlays, basemap);
}

void writeSvg(TextSink& sink, const Scene& scene, const ViewBox& viewBox, int width, int height,
              const Overlays& overlays, const BasemapLayer* basemap) {
  std::string& out = sink.text();
  const ViewBox box = projectionBox(viewBox);
  const float boxWidth = box.right - box.left;
  const float boxHeight = box.top - box.bottom;
  const float unitsPerPixelX = boxWidth / static_cast<float>(width);
  const float unitsPerPixelY = boxHeight / static_cast<float>(height);
  const PixelMap map(viewBox, width, height);

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  out +=
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
  out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1.1\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"";
  number(out, box.left);
  out += ' ';
  number(out, -box.top);
  out += ' ';
  number(out, boxWidth);
  out += ' ';
  number(out, boxHeight);
  // The view box is stretched to the picture exactly as the orthographic projection does.
  out += "\" preserveAspectRatio=\"none\">\n";
  out += "<rect x=\"";
  number(out, box.left);
  out += "\" y=\"";
  number(out, -box.top);
  out += "\" width=\"";
  number(out, boxWidth);
  out += "\" height=\"";
  number(out, boxHeight);
  out += "\" fill=\"white\"/>\n";
  // Borders one pixel wide along the axis that has the larger pixels, so never thinner.
  if (basemap != nullptr && !basemap->empty()) {
    writeBasemap(out, *basemap, box, std::max(unitsPerPixelX, unitsPerPixelY));
  }

  openLayer(out, "boxes", "Boxes");
  out += ">\n";
  for (const BoxItem& item : scene.boxes) {
    writeBox(out, item);
    sink.flushIfFull();
  }
  out += "</g>\n";
  std::string strokeFill;
  color(strokeFill, strokeColor[0], strokeColor[1], strokeColor[2]);
  writeHairlines(sink, scene, map, box, unitsPerPixelX, unitsPerPixelY, strokeFill);
  openLayer(out, "strokes", "Strokes");
  out += " fill=\"none\" stroke=\"" + strokeFill + "\" stroke-linecap=\"butt\">\n";
  const DataNumbers numbers(unitsPerPixelX, unitsPerPixelY);
  writeStrokeItems(sink, scene,
                   [&](std::string& to, std::uint32_t i) { writeStroke(to, scene, i, numbers); });
  out += "</g>\n";
  if (overlays.symbols != nullptr) {
    writeSymbols(sink, *overlays.symbols, map, box, unitsPerPixelX, unitsPerPixelY);
  }
  if (overlays.placedLabels != nullptr) {
    writeLeaders(out, *overlays.placedLabels, box, unitsPerPixelX, unitsPerPixelY);
  }
  writeLabels(sink, scene, overlays.placedLabels, map, box, unitsPerPixelX, unitsPerPixelY);
  if (overlays.legend != nullptr) {
    writeLegend(out, *overlays.legend, box, unitsPerPixelX, unitsPerPixelY);
  }
  out += "</svg>\n";
}

}  // namespace flowmap
