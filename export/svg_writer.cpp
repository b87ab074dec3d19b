#include "export/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <future>
#include <string_view>
#include <vector>

#include "export/json_text.h"
#include "scene/pixel_map.h"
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

// A picture coordinate to the hundredth of a pixel, trailing zeros dropped. Far outside
// any picture (a map's outliers at a high zoom) a float's digits are enough.
void pixelNumber(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  if (std::fabs(value) >= 1e9) {
    number(out, static_cast<float>(std::clamp(value, -1e38, 1e38)));
    return;
  }
  appendFixed(out, value, 2);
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

// One stroke's hairline: its centre line through the 41 cross-sections, in picture pixels.
void writeHairline(std::string& out, const Stroke& stroke, const PixelMap& map) {
  std::array<Vec2, strokeSections> centre;
  strokeCentreLine(stroke, centre);
  const bool moves = std::any_of(centre.begin(), centre.end(),
                                 [&](const Vec2& point) { return !(point == centre[0]); });
  if (!moves) return;  // a stroke that goes nowhere draws nothing
  out += "<polyline points=\"";
  for (std::size_t i = 0; i < strokeSections; ++i) {
    if (i) out += ' ';
    pixelNumber(out, map.pictureX(static_cast<double>(centre[i].x)));
    out += ',';
    pixelNumber(out, map.pictureY(static_cast<double>(centre[i].y)));
  }
  out += "\"/>\n";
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

// The hairlines, one pixel wide along the centres of every stroke's cross-sections, under
// every polygon and text. Their points are in picture pixels and the group's transform takes
// them back to the view box's units, so the width of 1 is one pixel on both axes in every
// client, whatever the view box's scales; crisp edges keep their pixels the full colour.
void writeHairlines(TextSink& sink, const Scene& scene, const PixelMap& map, const ViewBox& box,
                    float unitsPerPixelX, float unitsPerPixelY, const std::string& fill) {
  std::string& out = sink.text();
  out += "<g id=\"hairlines\" fill=\"none\" stroke=\"" + fill +
         "\" stroke-width=\"1\" stroke-linejoin=\"round\" shape-rendering=\"crispEdges\" "
         "transform=\"";
  pixelTransform(out, box, unitsPerPixelX, unitsPerPixelY);
  out += "\">\n";
  // In drawing order, as the strokes are.
  writeInPieces(sink, scene.order.size(),
                [&](std::string& to, std::size_t begin, std::size_t end, TextSink* flush) {
                  for (std::size_t i = begin; i < end; ++i) {
                    const Scene::Item& item = scene.order[i];
                    if (item.type != Scene::Item::Type::Stroke) continue;
                    writeHairline(to, scene.strokes[item.index], map);
                    if (flush != nullptr) flush->flushIfFull();
                  }
                });
  out += "</g>\n";
}

// The same text as number(), written at to; returns the end. A float's shortest text takes
// at most 15 characters.
char* putNumber(char* to, float value) {
  if (!std::isfinite(value)) {
    *to = '0';
    return to + 1;
  }
  return std::to_chars(to, to + 16, value).ptr;
}

char* putPoint(char* to, Vec2 p) {
  to = putNumber(to, p.x);
  *to++ = ',';
  return putNumber(to, -p.y);  // SVG's y grows downwards
}

void writeStroke(std::string& out, const Stroke& stroke) {
  std::array<StrokePair, strokeSections> pairs;
  if (!tessellateStroke(stroke, pairs)) return;
  // The points are most of an SVG's bytes: formatted into one piece and appended once.
  std::array<char, 2 * strokeSections*(2 * 16 + 2)> text;
  char* at = text.data();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) *at++ = ' ';
    at = putPoint(at, pairs[i].left);
  }
  for (std::size_t i = pairs.size(); i-- > 0;) {
    *at++ = ' ';
    at = putPoint(at, pairs[i].right);
  }
  out += "<polygon points=\"";
  out.append(text.data(), at);
  out += "\"/>\n";
}

// yStretch undoes the view box's unequal horizontal and vertical scales for the glyphs, so
// text keeps its pixel proportions; the matrix scales about the anchor.
void writeLabelAt(std::string& out, std::string_view text, int size, float x, float y,
                  float unitsPerPixel, float yStretch) {
  out += "<text fill=\"black\" font-size=\"";
  number(out, static_cast<float>(size) * unitsPerPixel);
  out += "\" x=\"";
  number(out, x);
  out += "\" y=\"";
  number(out, y);
  out += "\"";
  if (yStretch != 1.0f) {
    out += " transform=\"matrix(1 0 0 ";
    number(out, yStretch);
    out += " 0 ";
    number(out, y - yStretch * y);
    out += ")\"";
  }
  out += ">";
  appendXmlText(out, text);
  out += "</text>\n";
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
  out += "<g id=\"basemap\">\n<g fill=\"";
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

void writeLabel(std::string& out, const Label& label, float unitsPerPixel, float yStretch) {
  writeLabelAt(out, label.text, label.size, static_cast<float>(label.x),
               -static_cast<float>(label.y), unitsPerPixel, yStretch);
}

constexpr const char* kFontFamily = "Verdana, 'DejaVu Sans', sans-serif";

// The shown labels at the pens placement gave them, after every stroke.
void writePlacedLabels(std::string& out, const Scene& scene, const std::vector<PlacedLabel>& placed,
                       const PixelMap& map, float unitsPerPixel, float yStretch) {
  out += "<g id=\"labels\" font-family=\"";
  out += kFontFamily;
  out += "\">\n";
  for (std::size_t i = 0; i < placed.size() && i < scene.labels.size(); ++i) {
    if (!placed[i].shown) continue;
    const Label& label = scene.labels[i];
    writeLabelAt(out, label.text, label.size, static_cast<float>(map.dataX(placed[i].penX)),
                 -static_cast<float>(map.dataY(placed[i].penY)), unitsPerPixel, yStretch);
  }
  out += "</g>\n";
}

// The legend in picture pixels: a transform takes pixels to the view box's units, so the
// panel, samples and text keep their pixel sizes.
void writeLegend(std::string& out, const Legend& legend, const ViewBox& box, float unitsPerPixelX,
                 float unitsPerPixelY, const std::string& strokeFill) {
  if (legend.empty()) return;
  out += "<g id=\"legend\" transform=\"";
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
  for (const LegendEntry& e : legend.entries) {
    out += "<rect x=\"";
    number(out, e.sampleX0);
    out += "\" y=\"";
    number(out, e.sampleY0);
    out += "\" width=\"";
    number(out, e.sampleX1 - e.sampleX0);
    out += "\" height=\"";
    number(out, e.sampleY1 - e.sampleY0);
    out += "\" fill=\"" + strokeFill + "\"/>\n";
    out += "<text fill=\"black\" font-size=\"" + std::to_string(legend.textSize) + "\" x=\"" +
           std::to_string(e.penX) + "\" y=\"" + std::to_string(e.penY) + "\">";
    appendXmlText(out, e.text);
    out += "</text>\n";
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
  const float yStretch = unitsPerPixelY / unitsPerPixelX;
  const PixelMap map(viewBox, width, height);

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  out +=
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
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

  out += "<g id=\"boxes\">\n";
  for (const BoxItem& item : scene.boxes) {
    writeBox(out, item);
    sink.flushIfFull();
  }
  out += "</g>\n";
  std::string strokeFill;
  color(strokeFill, strokeColor[0], strokeColor[1], strokeColor[2]);
  writeHairlines(sink, scene, map, box, unitsPerPixelX, unitsPerPixelY, strokeFill);
  out += "<g id=\"tree\">\n";
  out += "<g fill=\"" + strokeFill + "\" stroke=\"none\" font-family=\"" + kFontFamily + "\">\n";
  // Strokes and labels interleave in drawing order; labels carry their own black fill.
  writeInPieces(sink, scene.order.size(),
                [&](std::string& to, std::size_t begin, std::size_t end, TextSink* flush) {
                  for (std::size_t i = begin; i < end; ++i) {
                    const Scene::Item& item = scene.order[i];
                    if (item.type == Scene::Item::Type::Stroke) {
                      writeStroke(to, scene.strokes[item.index]);
                    } else if (overlays.placedLabels == nullptr) {
                      writeLabel(to, scene.labels[item.index], unitsPerPixelX, yStretch);
                    }
                    if (flush != nullptr) flush->flushIfFull();
                  }
                });
  out += "</g>\n</g>\n";
  if (overlays.placedLabels != nullptr) {
    writePlacedLabels(out, scene, *overlays.placedLabels, map, unitsPerPixelX, yStretch);
  }
  if (overlays.legend != nullptr) {
    writeLegend(out, *overlays.legend, box, unitsPerPixelX, unitsPerPixelY, strokeFill);
  }
  out += "</svg>\n";
}

}  // namespace flowmap
