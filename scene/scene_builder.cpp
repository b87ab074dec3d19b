#include "scene/scene_builder.h"

#include <cmath>
#include <limits>

#include "scene/flow_colour.h"
#include "tree/walk.h"

namespace flowmap {

namespace {

constexpr std::array<float, 4> kClusterBoxColor{0.2f, 0.2f, 0.9f, 0.1f};
constexpr std::array<float, 4> kRouteBoxColor{0.2f, 0.9f, 0.2f, 0.4f};
// How far a stroke starts back along its edge, inside the stroke that feeds it.
constexpr float kStepBack = 0.005f;

// Unit vector along v; the zero vector stays zero.
Vec2 unitOrZero(Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length == 0.0f) return {};
  return {v.x / length, v.y / length};
}

// GLWidget::drawBoundingBoxes: inner nodes only, parent before child, children in order.
void drawBoundingBoxes(const FlowNode* root, Scene& scene) {
  auto draw = [&](const FlowNode* node) {
    if (!node->hasChildren()) return false;
    const auto& color = node->kind == NodeKind::EdgeRoute ? kRouteBoxColor : kClusterBoxColor;
    scene.boxes.push_back({*node->box, color});
    return true;
  };
  draw(root);
  walkTree(NodeFrame(root), [&](auto&, const FlowNode* child, std::size_t) { return draw(child); });
}

// The four control points and the width of the edge from n to its child c.
Stroke edgeStroke(const FlowNode& n, const FlowNode& c, float total, const SceneOptions& options) {
  const Vec2 pn = n.position;
  const Vec2 pc = c.position;
  const Vec2 heaviest = n.largestChild()->position;
  const Vec2 c0 = n.hasParent ? n.parent->position + pc - heaviest : pn + 0.5f * (pn - heaviest);
  const Vec2 c3 = c.hasChildren() ? c.largestChild()->position : pc + 0.5f * (pc - pn);
  const float wc = strokeWidth(c.flow, total, options);
  const float wn = strokeWidth(n.flow, total, options);

  // When the lead-in point sits on the child, the edge's own chord gives the direction.
  Vec2 d = unitOrZero(pc - c0);
  if (d == Vec2{}) d = unitOrZero(pc - pn);
  const Vec2 normal{-d.y, d.x};

  Vec2 start = pn;
  if (n.kind != NodeKind::Source) {
    const float offset = wn / 2.0f - wc / 2.0f;
    start = c.side == 0 ? pn + offset * normal : pn - offset * normal;
  }
  start = start - kStepBack * d;
  return {{c0, start, pc, c3}, wc, c.flow, &c};
}

void addLabel(const FlowNode& node, Scene& scene) {
  if (node.kind != NodeKind::Source && node.kind != NodeKind::Destination) return;
  scene.order.push_back(
      {Scene::Item::Type::Label, static_cast<std::uint32_t>(scene.labels.size())});
  scene.labels.push_back({node.name, labelCoordinate(node.position.x),
                          labelCoordinate(node.position.y), labelSize, &node});
}

// GLWidget::drawFlowTree: depth-first; each edge's stroke right before its child's subtree,
// each node's label after its own subtree.
void drawFlowTree(const FlowNode* root, const SceneOptions& options, Scene& scene) {
  const float total = referenceFlow(options, root->flow);
  using Frame = NodeFrame<const FlowNode>;
  auto drawEdge = [&](const Frame& frame, const FlowNode* child, std::size_t) {
    scene.order.push_back(
        {Scene::Item::Type::Stroke, static_cast<std::uint32_t>(scene.strokes.size())});
    scene.strokes.push_back(edgeStroke(*frame.node, *child, total, options));
  };
  walkTree(Frame(root), drawEdge, [&](const Frame& frame) { addLabel(*frame.node, scene); });
}

}  // namespace

float strokeWidth(float f, float total, const SceneOptions& options) {
  if (total == 0.0f) return options.minSplineWidth;
  const double share = static_cast<double>(f) / static_cast<double>(total);
  return static_cast<float>((1.0 - share) * static_cast<double>(options.minSplineWidth) +
                            share * static_cast<double>(options.maxSplineWidth));
}

float referenceFlow(const SceneOptions& options, float total) {
  return options.widthReference.value_or(total);
}

std::int32_t labelCoordinate(float value) {
  if (std::isnan(value)) return 0;
  const float rounded = value >= 0.0f ? value + 0.5f : value - 0.5f;
  // 2^31 is exact in float; everything at or beyond it does not fit.
  if (rounded >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

std::optional<std::string> findNonFinite(const Scene& scene) {
  const auto finite = [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); };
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

Scene buildScene(const FlowNode* root, const SceneOptions& options) {
  Scene scene;
  if (root == nullptr) return scene;
  if (options.showBoundingBoxes) drawBoundingBoxes(root, scene);
  drawFlowTree(root, options, scene);
  if (options.colourByFlow) colourStrokesByFlow(scene);
  scene.labelHalos = options.labelHalos;
  return scene;
}

}  // namespace flowmap
