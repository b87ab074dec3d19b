#include "render/json_writer.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace flowmap {

namespace {

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i] (1 to 4) with its code point, or 0 when the
// bytes there do not form one.
std::size_t utf8Sequence(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t length;
  std::uint32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    std::size_t length = utf8Sequence(s, i, cp);
    if (length == 0) {
      cp = static_cast<unsigned char>(s[i]);  // not UTF-8: the byte is a Latin-1 character
      length = 1;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      appendUtf8(out, cp);
    }
    i += length;
  }
  out += '"';
}

bool appendFloat(std::string& out, float value) {
  if (!std::isfinite(value)) return false;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
  return true;
}

namespace {

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void raw(std::string_view text) { out_ += text; }
  void number(float v, const char* what) {
    if (!appendFloat(out_, v) && !error_) error_ = std::string("non-finite ") + what;
  }
  void integer(long long v) { out_ += std::to_string(v); }
  void point(Vec2 p, const char* what) {
    raw("[");
    number(p.x, what);
    raw(",");
    number(p.y, what);
    raw("]");
  }
  std::optional<std::string>& error() { return error_; }

 private:
  std::string& out_;
  std::optional<std::string> error_;
};

void writeNodeHead(JsonOut& json, std::string& out, const FlowNode* node) {
  json.raw("{\"kind\":\"");
  json.raw(kindName(node->kind));
  json.raw("\",\"name\":");
  appendJsonString(out, node->name);
  json.raw(",\"position\":");
  json.point(node->position, "node position");
  json.raw(",\"flow\":");
  json.number(node->flow, "flow");
  json.raw(",\"side\":");
  json.integer(node->side);
  const BoundingBox& b = *node->box;
  json.raw(",\"box\":[");
  json.number(b.centerX(), "box");
  json.raw(",");
  json.number(b.centerY(), "box");
  json.raw(",");
  json.number(b.halfWidth(), "box");
  json.raw(",");
  json.number(b.halfHeight(), "box");
  json.raw("],\"children\":[");
}

void writeTree(JsonOut& json, std::string& out, const FlowNode* root) {
  std::vector<std::pair<const FlowNode*, std::size_t>> stack;
  writeNodeHead(json, out, root);
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      json.raw("]}");
      stack.pop_back();
      continue;
    }
    if (next > 0) json.raw(",");
    const FlowNode* child = node->children[next++];
    writeNodeHead(json, out, child);
    stack.emplace_back(child, 0);
  }
}

}  // namespace

std::optional<std::string> writeLayoutJson(std::string& out, const DataSet& dataSet,
                                           const FlowNode* root, const Scene& scene) {
  std::string text;
  JsonOut json(text);
  json.raw("{\"edgeRouting\":");
  json.raw(dataSet.edgeRoutingEnabled() ? "true" : "false");
  json.raw(",\n\"extents\":{\"min\":");
  json.point(dataSet.minCorner(), "extent");
  json.raw(",\"max\":");
  json.point(dataSet.maxCorner(), "extent");
  json.raw("},\n\"tree\":");
  writeTree(json, text, root);
  json.raw(",\n\"strokes\":[");
  for (std::size_t i = 0; i < scene.strokes.size(); ++i) {
    const Stroke& stroke = scene.strokes[i];
    json.raw(i ? ",\n{\"points\":[" : "\n{\"points\":[");
    for (std::size_t k = 0; k < stroke.points.size(); ++k) {
      if (k) json.raw(",");
      json.point(stroke.points[k], "stroke control point");
    }
    json.raw("],\"width\":");
    json.number(stroke.width, "stroke width");
    json.raw("}");
  }
  json.raw("],\n\"labels\":[");
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    const Label& label = scene.labels[i];
    json.raw(i ? ",\n{\"text\":" : "\n{\"text\":");
    appendJsonString(text, label.text);
    json.raw(",\"x\":");
    json.integer(label.x);
    json.raw(",\"y\":");
    json.integer(label.y);
    json.raw("}");
  }
  json.raw("]}\n");
  if (json.error()) return json.error();
  out += text;
  return std::nullopt;
}

}  // namespace flowmap
