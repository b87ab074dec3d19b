/*
 * Turns a laid-out flow tree into a Scene: optional translucent boxes for inner nodes, then one
 * stroke per edge and one label per source or destination, in the order a depth-first walk yields
 * them. It also holds the helpers that map flows to stroke widths and convert pixel widths into
 * map units. Finally, it checks a built scene for non-finite values.
 */
#include "scene/scene_builder.h"

#include <cmath>
#include <limits>

#include "layout/edge_curve.h"
#include "scene/flow_colour.h"
#include "tree/walk.h"

namespace flowmap {

namespace {

// Red, green, blue and opacity: clusters a faint blue, edge routes a stronger green.
constexpr std::array<float, 4> kClusterBoxColor{0.2f, 0.2f, 0.9f, 0.1f};
constexpr std::array<float, 4> kRouteBoxColor{0.2f, 0.9f, 0.2f, 0.4f};

// GLWidget::drawBoundingBoxes: inner nodes only, parent before child, children in order.
void drawBoundingBoxes(const FlowNode* root, Scene& scene) {
  auto draw = [&](const FlowNode* node) {
    // False for a leaf, which has no box; true for any node with children, even when its box is
    // skipped.
    if (!node->hasChildren()) return false;
    // The points along a spiral edge have empty boxes: nothing to draw, but a subtree below.
    const BoundingBox& box = *node->box;
    if (box.halfWidth() == 0.0f && box.halfHeight() == 0.0f) return true;
    const auto& color = node->kind == NodeKind::EdgeRoute ? kRouteBoxColor : kClusterBoxColor;
    scene.boxes.push_back({box, color});
    return true;
  };
  // The root is drawn here because the walk's callback is given only children.
  draw(root);
  walkTree(NodeFrame(root), [&](auto&, const FlowNode* child, std::size_t) { return draw(child); });
}

// The four control points and the width of the edge from n to its child c.
Stroke edgeStroke(const FlowNode& n, const FlowNode& c, float total, const SceneOptions& options,
                  float stepBack) {
  // The width follows the child's flow; edgeControlPoints also receives the parent's width.
  const float wc = strokeWidth(c.flow, total, options);
  const float wn = strokeWidth(n.flow, total, options);
  return {edgeControlPoints(n, c, wn, wc, stepBack), wc, c.flow, &c};
}

void addLabel(const FlowNode& node, Scene& scene) {
  if (node.kind != NodeKind::Source && node.kind != NodeKind::Destination) return;
  // The order entry takes the label's index before the label is pushed, so it names the new label.
  scene.order.push_back(
      {Scene::Item::Type::Label, static_cast<std::uint32_t>(scene.labels.size())});
  scene.labels.push_back({node.name, node.position.x, node.position.y, labelSize, &node});
}

// GLWidget::drawFlowTree: depth-first; each edge's stroke right before its child's subtree,
// each node's label after its own subtree.
void drawFlowTree(const FlowNode* root, const SceneOptions& options, LayoutKind layout,
                  Scene& scene) {
  // Widths scale against the reference flow when the options set one, else against the root's
  // flow.
  const float total = referenceFlow(options, root->flow);
  // Spiral layouts step back by an amount derived from the largest width; the others use the fixed
  // kStepBack.
  const float stepBack =
      layout == LayoutKind::Spiral ? spiralStepBack(options.maxSplineWidth) : kStepBack;
  using Frame = NodeFrame<const FlowNode>;
  auto drawEdge = [&](const Frame& frame, const FlowNode* child, std::size_t) {
    // Strokes are numbered in the order edges are entered. PickIndex counts edges the same way to
    // match strokes to subtrees, and the order entry takes the index before the push.
    scene.order.push_back(
        {Scene::Item::Type::Stroke, static_cast<std::uint32_t>(scene.strokes.size())});
    scene.strokes.push_back(edgeStroke(*frame.node, *child, total, options, stepBack));
  };
  walkTree(Frame(root), drawEdge, [&](const Frame& frame) { addLabel(*frame.node, scene); });
}

}  // namespace

float defaultMinWidth(WidthUnit unit) {
  return unit == WidthUnit::Pixels ? kDefaultMinPixels : kDefaultMinWidth;
}

float defaultMaxWidth(WidthUnit unit) {
  return unit == WidthUnit::Pixels ? kDefaultMaxPixels : kDefaultMaxWidth;
}

SceneOptions widthsInMapUnits(const SceneOptions& options, double unitsPerPixel) {
  // Widths already in map units are returned unchanged, so a second call changes nothing.
  if (options.widthUnit == WidthUnit::Map) return options;
  SceneOptions map = options;
  map.widthUnit = WidthUnit::Map;
  // Example: 1 to 20 pixels at 0.5 units per pixel become 0.5 to 10 map units.
  map.minSplineWidth =
      static_cast<float>(static_cast<double>(options.minSplineWidth) * unitsPerPixel);
  map.maxSplineWidth =
      static_cast<float>(static_cast<double>(options.maxSplineWidth) * unitsPerPixel);
  return map;
}

float strokeWidth(float f, float total, const SceneOptions& options) {
  return flowWidth(f, total, options.minSplineWidth, options.maxSplineWidth);
}

float referenceFlow(const SceneOptions& options, float total) {
  return options.widthReference.value_or(total);
}

std::optional<std::string> findNonFinite(const Scene& scene) {
  const auto finite = [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  // Strokes are checked before boxes; the first non-finite value found names the kind of item it
  // sits in.
  for (const Stroke& stroke : scene.strokes) {
    if (!std::isfinite(stroke.width)) return "stroke width";
    for (const Vec2 p : stroke.points) {
      if (!finite(p)) return "stroke control point";
    }
  }
  for (const BoxItem& item : scene.boxes) {
    const BoundingBox& b = item.box;
    if (!finite(b.center()) || !std::isfinite(b.halfWidth()) || !std::isfinite(b.halfHeight())) {
      return "box";
    }
  }
  return std::nullopt;
}

Scene buildScene(const FlowNode* root, const SceneOptions& options, LayoutKind layout) {
  Scene scene;
  // A null root gives an empty scene.
  if (root == nullptr) return scene;
  // Boxes are collected before anything else, and the backends draw every box before the strokes
  // and labels.
  if (options.showBoundingBoxes) drawBoundingBoxes(root, scene);
  drawFlowTree(root, options, layout, scene);
  // Colours are assigned once every stroke exists.
  if (options.colourByFlow) colourStrokesByFlow(scene);
  scene.labelHalos = options.labelHalos;
  return scene;
}

}  // namespace flowmap
