/*
 * Writes a laid-out map as one JSON object, either into a TextSink as it is made or appended to a
 * string once it is complete. After the optional projection, spiral-layout and merge entries come
 * the edge-routing flag and extents, the tree flattened into "nodes", then the strokes, the labels
 * and the optional placement. The strokes are formatted on a second thread into their own string
 * while this thread writes the nodes, and are joined back in their place in the document. The
 * error returned is the first one in document order.
 */
#include "export/json_writer.h"

#include <future>
#include <utility>
#include <vector>

#include "export/json_text.h"
#include "tree/walk.h"

namespace flowmap {

namespace {

// Writes one node's object with its keys in a fixed order. The box goes out as centre x, centre y,
// half width and half height. The parent is the index the caller passes, -1 for the root.
void writeNode(JsonOut& json, const FlowNode* node, long long parent, const PlaceMerge* merge) {
  json.raw("{\"kind\":\"");
  json.raw(kindName(node->kind));
  json.raw("\",\"name\":");
  json.string(node->name);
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
  json.raw("]");
  // Without a merge no node carries members, and a group of only one place is written like a plain
  // node.
  const auto* members = merge != nullptr ? merge->membersOf(node) : nullptr;
  if (members != nullptr && members->size() > 1) {
    json.raw(",\"members\":[");
    for (std::size_t i = 0; i < members->size(); ++i) {
      const FlowNode* member = (*members)[i];
      json.raw(i ? ",{\"name\":" : "{\"name\":");
      json.string(member->name);
      json.raw(",\"position\":");
      json.point(member->position, "member position");
      json.raw(",\"flow\":");
      json.number(member->flow, "member flow");
      json.raw("}");
    }
    json.raw("]");
  }
  json.raw(",\"parent\":");
  json.integer(parent);
  json.raw("}");
}

// The strokes array's items, each after its separator, as the document has them.
void writeStrokes(JsonOut& json, const std::vector<Stroke>& strokes) {
  // Each item starts on a new line and every item after the first is preceded by its comma, so the
  // caller adds no separator; no strokes write nothing.
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const Stroke& stroke = strokes[i];
    json.raw(i ? ",\n{\"points\":[" : "\n{\"points\":[");
    for (std::size_t k = 0; k < stroke.points.size(); ++k) {
      if (k) json.raw(",");
      json.point(stroke.points[k], "stroke control point");
    }
    json.raw("],\"width\":");
    json.number(stroke.width, "stroke width");
    json.raw("}");
  }
}

// The tree as one flat list, parents before children and children in order, each node with
// its parent's index: nesting as deep as the tree would defeat readers with a depth limit.
void writeNodes(JsonOut& json, const FlowNode* root, const PlaceMerge* merge) {
  json.raw("\n");
  writeNode(json, root, -1, merge);
  // The indices of the nodes whose frames are on the walk's stack: every child's frame is
  // pushed right after its edge and popped when it is left.
  std::vector<long long> open{0};
  // count is the index the next node gets. With children A and B under the root and C under A, the
  // list is root (-1), A (0), C (1), B (0). C gets 1 because A's frame is still open, and B gets 0
  // again once A's frame is popped.
  long long count = 1;
  walkTree(
      NodeFrame(root),
      [&](auto&, const FlowNode* child, std::size_t) {
        json.raw(",\n");
        writeNode(json, child, open.back(), merge);
        open.push_back(count++);
      },
      [&](auto&) { open.pop_back(); });
}

}  // namespace

std::optional<std::string> writeLayoutJson(std::string& out, const DataSet& dataSet,
                                           const FlowNode* root, const Scene& scene,
                                           const PlaneProjection* projection,
                                           const std::vector<PlacedLabel>* placement,
                                           const LayoutChoice* layout, const MergeFacts& merged) {
  // Everything goes to a local buffer first, so out gains text only when the whole document was
  // written without an error.
  std::string text;
  TextSink sink(text);
  if (auto error =
          writeLayoutJson(sink, dataSet, root, scene, projection, placement, layout, merged)) {
    return error;
  }
  out += text;
  return std::nullopt;
}

std::optional<std::string> writeLayoutJson(TextSink& out, const DataSet& dataSet,
                                           const FlowNode* root, const Scene& scene,
                                           const PlaneProjection* projection,
                                           const std::vector<PlacedLabel>* placement,
                                           const LayoutChoice* layout, const MergeFacts& merged) {
  // Formatting numbers is most of the work, and the strokes do not depend on the tree: a
  // second thread formats them while this one writes the tree.
  struct Formatted {
    std::string text;
    std::optional<std::string> error;
  };
  // The task has its own string and JsonOut and only reads scene, so the two threads write nothing
  // in common. The get call below waits for it before the function can return.
  std::future<Formatted> strokes = std::async(std::launch::async, [&scene] {
    Formatted formatted;
    JsonOut json(formatted.text);
    writeStrokes(json, scene.strokes);
    formatted.error = std::move(json.error());
    return formatted;
  });

  // Each optional entry before "edgeRouting" ends with its own comma and newline, so whichever
  // entries are present, the next key needs no separator.
  JsonOut json(out);
  json.raw("{");
  if (projection != nullptr) {
    json.raw("\"projection\":");
    json.string(projection->definition());
    json.raw(",\n");
  }
  // Only a spiral layout writes these keys; any other kind, or no layout, leaves both of them out.
  if (layout != nullptr && layout->kind == LayoutKind::Spiral) {
    json.raw("\"layout\":\"spiral\",\"spiralAngle\":");
    json.number(layout->spiralAngle, "spiral angle");
    json.raw(",\n");
  }
  if (merged.merge != nullptr) {
    json.raw("\"mergeRadius\":");
    json.number(merged.merge->radius, "merge radius");
    json.raw(",\"view\":{\"left\":");
    json.number(merged.view.left, "view");
    json.raw(",\"right\":");
    json.number(merged.view.right, "view");
    json.raw(",\"bottom\":");
    json.number(merged.view.bottom, "view");
    json.raw(",\"top\":");
    json.number(merged.view.top, "view");
    json.raw("},\n");
  }
  json.raw("\"edgeRouting\":");
  json.raw(dataSet.edgeRoutingEnabled() ? "true" : "false");
  json.raw(",\n\"extents\":{\"min\":");
  json.point(dataSet.minCorner(), "extent");
  json.raw(",\"max\":");
  json.point(dataSet.maxCorner(), "extent");
  json.raw("},\n\"nodes\":[");
  writeNodes(json, root, merged.merge);
  json.raw("],\n\"strokes\":[");
  // Blocks until the stroke thread is done. Its text fills the strokes array exactly where it
  // would have gone had this thread written it.
  Formatted formattedStrokes = strokes.get();
  out.append(formattedStrokes.text);
  // The first value that cannot be written, in the order of the document.
  if (!json.error()) json.error() = std::move(formattedStrokes.error);
  json.raw("],\n\"labels\":[");
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    const Label& label = scene.labels[i];
    json.raw(i ? ",\n{\"text\":" : "\n{\"text\":");
    json.string(label.text);
    json.raw(",\"x\":");
    json.number(label.x, "label position");
    json.raw(",\"y\":");
    json.number(label.y, "label position");
    json.raw("}");
  }
  json.raw("]");
  if (placement != nullptr) {
    json.raw(",\n\"placement\":[");
    for (std::size_t i = 0; i < placement->size(); ++i) {
      const PlacedLabel& p = (*placement)[i];
      json.raw(i ? ",\n{\"label\":" : "\n{\"label\":");
      json.integer(static_cast<long long>(i));
      // The box array opened here is closed by the final "]}" below, or, when a leader follows,
      // just before the leader's array, which that "]}" then closes instead.
      json.raw(p.shown ? ",\"shown\":true,\"box\":[" : ",\"shown\":false,\"box\":[");
      json.integer(p.box.x0);
      json.raw(",");
      json.integer(p.box.y0);
      json.raw(",");
      json.integer(p.box.x1);
      json.raw(",");
      json.integer(p.box.y1);
      if (p.leader) {
        // Picture pixels to the hundredth, as the SVG has them.
        const LeaderLine& l = *p.leader;
        json.raw("],\"leader\":[");
        json.fixed(static_cast<double>(l.x0), 2);
        json.raw(",");
        json.fixed(static_cast<double>(l.y0), 2);
        json.raw(",");
        json.fixed(static_cast<double>(l.x1), 2);
        json.raw(",");
        json.fixed(static_cast<double>(l.y1), 2);
      }
      json.raw("]}");
    }
    json.raw("]");
  }
  json.raw("}\n");
  // Returns the first error in document order, or none. The document is written to its end either
  // way.
  return json.error();
}

}  // namespace flowmap
