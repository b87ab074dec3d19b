/*
 * Writes a laid-out flow map as JSON: data-set flags and extents, the node tree, strokes and
 * labels. writeLayoutJson builds everything in a local string through JsonOut, passing a
 * description with each point and number. It appends the result to out only when JsonOut reports
 * no error, so a failure leaves out untouched and returns that error. The tree is written with an
 * explicit stack instead of recursion. appendFloat writes finite floats as their shortest
 * round-trip text.
 */
#include "render/json_writer.h"

#include "render/text_codec.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace flowmap {

void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Bytes that are not UTF-8 read as Latin-1 characters.
  for (const char32_t cp : decodeName(s)) {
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
  }
  out += '"';
}

bool appendFloat(std::string& out, float value) {
  // NaN and infinities have no JSON form, so nothing is appended and the caller gets false.
  if (!std::isfinite(value)) return false;
  char buffer[32];
  // Without a precision argument, to_chars gives the shortest text that reads back to the same
  // float.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
  return true;
}

namespace {

void writeNodeHead(JsonOut& json, std::string& out, const FlowNode* node) {
  json.raw("{\"kind\":\"");
  json.raw(kindName(node->kind));
  json.raw("\",\"name\":");
  // This goes straight into out, the string JsonOut appends to, so it stays in order with the
  // json.raw calls.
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
  // The children array and the node object are left open; writeTree closes both with "]}".
  json.raw("],\"children\":[");
}

void writeTree(JsonOut& json, std::string& out, const FlowNode* root) {
  std::vector<std::pair<const FlowNode*, std::size_t>> stack;
  writeNodeHead(json, out, root);
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    // next++ below runs before emplace_back, which can reallocate and invalidate these references.
    auto& [node, next] = stack.back();
    // A root with two leaves writes: head, head ]}, comma, head ]}, ]}.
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
    // Only elements after the first get a leading comma, and each element starts on a new line.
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
  // On error out is left as it was, and the error text is returned.
  if (json.error()) return json.error();
  out += text;
  return std::nullopt;
}

}  // namespace flowmap
