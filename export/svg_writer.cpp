#include "export/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <future>

#include "export/json_text.h"
#include "scene/stroke_geometry.h"
#include "scene/text_codec.h"

namespace flowmap {

namespace {

// Shortest float text; SVG has no spelling for infinities or NaN, so those become 0.
void number(std::string& out, float value) {
  if (!appendFloat(out, value)) out += '0';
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
  std::array<char, 2 * strokeSections * (2 * 16 + 2)> text;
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
void writeLabel(std::string& out, const Label& label, float unitsPerPixel, float yStretch) {
  const float x = static_cast<float>(label.x);
  const float y = -static_cast<float>(label.y);
  out += "<text fill=\"black\" font-size=\"";
  number(out, static_cast<float>(label.size) * unitsPerPixel);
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
  appendXmlText(out, label.text);
  out += "</text>\n";
}

}  // namespace

void writeSvg(std::string& out, const Scene& scene, const ViewBox& viewBox, int width, int height) {
  TextSink sink(out);
  writeSvg(sink, scene, viewBox, width, height);
}

void writeSvg(TextSink& sink, const Scene& scene, const ViewBox& viewBox, int width, int height) {
  std::string& out = sink.text();
  const ViewBox box = projectionBox(viewBox);
  const float boxWidth = box.right - box.left;
  const float boxHeight = box.top - box.bottom;
  const float unitsPerPixelX = boxWidth / static_cast<float>(width);
  const float unitsPerPixelY = boxHeight / static_cast<float>(height);
  const float yStretch = unitsPerPixelY / unitsPerPixelX;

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

  out += "<g id=\"boxes\">\n";
  for (const BoxItem& item : scene.boxes) {
    writeBox(out, item);
    sink.flushIfFull();
  }
  out += "</g>\n<g id=\"tree\">\n";
  std::string strokeFill;
  color(strokeFill, strokeColor[0], strokeColor[1], strokeColor[2]);
  out += "<g fill=\"" + strokeFill +
         "\" stroke=\"none\" font-family=\"Verdana, 'DejaVu Sans', sans-serif\">\n";
  // Strokes and labels interleave in drawing order; labels carry their own black fill.
  const auto writeItems = [&](std::string& to, std::size_t begin, std::size_t end, bool flush) {
    for (std::size_t i = begin; i < end; ++i) {
      const Scene::Item& item = scene.order[i];
      if (item.type == Scene::Item::Type::Stroke) {
        writeStroke(to, scene.strokes[item.index]);
      } else {
        writeLabel(to, scene.labels[item.index], unitsPerPixelX, yStretch);
      }
      if (flush) sink.flushIfFull();
    }
  };
  // Formatting the numbers is most of an export's time: a second thread formats every other
  // piece of the list, and the pieces go out in order.
  constexpr std::size_t kPiece = 1024;
  const std::size_t count = scene.order.size();
  for (std::size_t begin = 0; begin < count; begin += 2 * kPiece) {
    const std::size_t middle = std::min(begin + kPiece, count);
    const std::size_t end = std::min(begin + 2 * kPiece, count);
    std::future<std::string> second;
    if (middle < end) {
      second = std::async(std::launch::async, [&writeItems, middle, end] {
        std::string text;
        writeItems(text, middle, end, false);
        return text;
      });
    }
    writeItems(out, begin, middle, true);
    if (second.valid()) sink.append(second.get());
  }
  out += "</g>\n</g>\n</svg>\n";
}

}  // namespace flowmap
