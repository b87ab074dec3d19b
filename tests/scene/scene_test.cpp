#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/pixel_map.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "scene/view_box.h"
#include "tree/node_arena.h"

namespace flowmap {
namespace {

constexpr float kTol = 1e-5f;

void expectNear(Vec2 actual, Vec2 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, kTol) << what;
  EXPECT_NEAR(actual.y, expected.y, kTol) << what;
}

// A tree made by hand, flows already summed as the layout leaves them.
class TreeBuilder {
 public:
  FlowNode* node(const std::string& name, NodeKind kind, Vec2 position, float flow, int side = 0) {
    FlowNode* n = arena_.makeNode(name, flow, position,
                                  arena_.makeBox(BoundingBox(position, 1.0f, 0.5f)), kind);
    n->side = side;
    return n;
  }

 private:
  NodeArena arena_;
};

std::vector<std::string> drawingOrder(const Scene& scene) {
  std::vector<std::string> order;
  for (const Scene::Item& item : scene.order) {
    if (item.type == Scene::Item::Type::Label) {
      order.push_back("label " + scene.labels[item.index].text);
    } else {
      order.push_back("stroke " + std::to_string(item.index));
    }
  }
  return order;
}

// Sideways offset of a stroke's start from the node it leaves, along the left normal.
float sideOffset(const Stroke& stroke, Vec2 from) {
  const Vec2 chord = stroke.points[2] - stroke.points[0];
  const float length = std::sqrt(chord.x * chord.x + chord.y * chord.y);
  const Vec2 normal{-chord.y / length, chord.x / length};
  const Vec2 shift = stroke.points[1] - from;
  return shift.x * normal.x + shift.y * normal.y;
}

TEST(SceneBuilderTest, WorkedExampleGivesControlPointsWidthsOffsetsAndLabels) {
  TreeBuilder t;
  FlowNode* s = t.node("S", NodeKind::Source, {0, 0}, 10);
  FlowNode* c = t.node("C", NodeKind::Cluster, {4, 1}, 8);
  FlowNode* d = t.node("D", NodeKind::Destination, {-3, 2}, 2);
  FlowNode* a = t.node("A", NodeKind::Destination, {8, 3}, 5, 0);
  FlowNode* b = t.node("B", NodeKind::Destination, {7, -2}, 3, 1);
  s->addChild(c);
  s->addChild(d);
  c->addChild(a);
  c->addChild(b);

  const Scene scene = buildScene(s, SceneOptions{});
  EXPECT_TRUE(scene.boxes.empty());
  EXPECT_EQ(drawingOrder(scene),
            (std::vector<std::string>{"stroke 0", "stroke 1", "label A", "stroke 2", "label B",
                                      "stroke 3", "label D", "label S"}));
  ASSERT_EQ(scene.strokes.size(), 4u);
  struct Expected {
    std::array<Vec2, 4> points;
    float width;
  };
  const Expected expected[] = {
      {{{{-2, -0.5f}, {-0.00485f, -0.00121f}, {4, 1}, {8, 3}}}, 1.204f},      // S to C
      {{{{0, 0}, {3.91737f, 1.20611f}, {8, 3}, {10, 4}}}, 0.76f},             // C to A
      {{{{-1, -5}, {4.12523f, 0.65180f}, {7, -2}, {8.5f, -3.5f}}}, 0.464f},   // C to B
      {{{{-2, -0.5f}, {0.00186f, -0.00464f}, {-3, 2}, {-4.5f, 3}}}, 0.316f},  // S to D
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("stroke " + std::to_string(i));
    for (std::size_t k = 0; k < 4; ++k) {
      expectNear(scene.strokes[i].points[k], expected[i].points[k], "control point");
    }
    EXPECT_NEAR(scene.strokes[i].width, expected[i].width, kTol);
  }
  EXPECT_NEAR(sideOffset(scene.strokes[1], c->position), 0.222f, kTol);  // left
  EXPECT_NEAR(sideOffset(scene.strokes[2], c->position), -0.37f, kTol);  // right
  EXPECT_NEAR(sideOffset(scene.strokes[0], s->position), 0.0f, kTol);    // none at the source

  const std::vector<std::pair<std::string, std::array<int, 2>>> labels = {
      {"A", {8, 3}}, {"B", {7, -2}}, {"D", {-3, 2}}, {"S", {0, 0}}};
  ASSERT_EQ(scene.labels.size(), labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(scene.labels[i].text, labels[i].first);
    EXPECT_EQ(scene.labels[i].x, labels[i].second[0]);
    EXPECT_EQ(scene.labels[i].y, labels[i].second[1]);
    EXPECT_EQ(scene.labels[i].size, 18);
  }
}

TEST(SceneBuilderTest, BoxesOfInnerNodesComeParentFirstWithKindColours) {
  TreeBuilder t;
  FlowNode* s = t.node("S", NodeKind::Source, {0, 0}, 4);
  FlowNode* route = t.node("", NodeKind::EdgeRoute, {2, 2}, 3);
  FlowNode* c = t.node("", NodeKind::Cluster, {5, 1}, 3);
  FlowNode* a = t.node("A", NodeKind::Destination, {6, 0}, 2);
  FlowNode* b = t.node("B", NodeKind::Destination, {6, 2}, 1);
  FlowNode* d = t.node("D", NodeKind::Destination, {-1, 0}, 1);
  s->addChild(route);
  s->addChild(d);
  route->addChild(c);
  c->addChild(a);
  c->addChild(b);

  SceneOptions options;
  options.showBoundingBoxes = true;
  const Scene scene = buildScene(s, options);
  ASSERT_EQ(scene.boxes.size(), 3u);  // no box for destinations
  const std::array<float, 4> blue{0.2f, 0.2f, 0.9f, 0.1f};
  const std::array<float, 4> green{0.2f, 0.9f, 0.2f, 0.4f};
  EXPECT_EQ(scene.boxes[0].box.center(), s->position);
  EXPECT_EQ(scene.boxes[0].rgba, blue);
  EXPECT_EQ(scene.boxes[1].box.center(), route->position);
  EXPECT_EQ(scene.boxes[1].rgba, green);
  EXPECT_EQ(scene.boxes[2].box.center(), c->position);
  EXPECT_EQ(scene.boxes[2].rgba, blue);
  // Strokes and labels are unchanged by the switch.
  const Scene plain = buildScene(s, SceneOptions{});
  EXPECT_EQ(drawingOrder(plain), drawingOrder(scene));
  EXPECT_TRUE(buildScene(nullptr, options).order.empty());
}

// Edges whose lead-in direction cannot be formed: it falls back to the edge's own chord, and
// with none either the start is the node itself.
TEST(SceneBuilderTest, ZeroLengthDirectionsFallBackToTheChordThenToNoShift) {
  TreeBuilder t;
  // The heaviest child of C sits on C's parent, so Pc - C0 = 0 for every child of C.
  FlowNode* s = t.node("S", NodeKind::Source, {0, 0}, 10);
  FlowNode* c = t.node("", NodeKind::Cluster, {5, 0}, 10);
  FlowNode* a = t.node("A", NodeKind::Destination, {0, 0}, 6, 0);
  FlowNode* b = t.node("B", NodeKind::Destination, {5, 3}, 3, 1);
  FlowNode* e = t.node("E", NodeKind::Destination, {5, 0}, 1, 0);  // on C: no chord either
  s->addChild(c);
  c->addChild(a);
  c->addChild(b);
  c->addChild(e);
  const Scene scene = buildScene(s, SceneOptions{});
  ASSERT_EQ(scene.strokes.size(), 4u);
  const float wn = 1.5f;
  const auto width = [](float f) { return 0.02f * (1 - f / 10) + 1.5f * (f / 10); };

  // C to A: d = (-1, 0) from the chord, N = (0, -1); side 0 shifts along N.
  const Stroke& toA = scene.strokes[1];
  EXPECT_EQ(toA.points[0], (Vec2{0, 0}));
  const float oA = wn / 2 - width(6) / 2;
  expectNear(toA.points[1], {5 + 0.005f, -oA}, "start of C to A");
  // C to B: d = (0, 1), N = (-1, 0); side 1 shifts against N.
  const float oB = wn / 2 - width(3) / 2;
  expectNear(scene.strokes[2].points[1], {5 + oB, -0.005f}, "start of C to B");
  // C to E: no direction at all, so no offset and no step back.
  EXPECT_EQ(scene.strokes[3].points[1], c->position);
  for (const Stroke& stroke : scene.strokes) {
    for (const Vec2 p : stroke.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

TEST(SceneBuilderTest, ADeepChainIsWalkedWithoutRecursion) {
  constexpr int kDepth = 200000;
  TreeBuilder t;
  FlowNode* root = t.node("S", NodeKind::Source, {0, 0}, 1);
  FlowNode* last = root;
  for (int i = 1; i <= kDepth; ++i) {
    FlowNode* next =
        t.node(i == kDepth ? "end" : "", i == kDepth ? NodeKind::Destination : NodeKind::Cluster,
               {static_cast<float>(i), 0}, 1);
    last->addChild(next);
    last = next;
  }
  SceneOptions options;
  options.showBoundingBoxes = true;
  const Scene scene = buildScene(root, options);
  EXPECT_EQ(scene.strokes.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(scene.boxes.size(), static_cast<std::size_t>(kDepth));
  ASSERT_EQ(scene.labels.size(), 2u);
  EXPECT_EQ(scene.labels[0].text, "end");  // the deepest label first, the source's last
  EXPECT_EQ(scene.labels[0].x, kDepth);
  EXPECT_EQ(scene.labels[1].text, "S");
}

TEST(SceneBuilderTest, WidthsBlendByShareOfTheTotalAndAZeroTotalGivesTheMinimum) {
  SceneOptions options;
  options.minSplineWidth = 0.5f;
  options.maxSplineWidth = 2.5f;
  EXPECT_FLOAT_EQ(strokeWidth(10, 10, options), 2.5f);
  EXPECT_FLOAT_EQ(strokeWidth(0, 10, options), 0.5f);
  EXPECT_FLOAT_EQ(strokeWidth(5, 10, options), 1.5f);
  EXPECT_EQ(strokeWidth(0, 0, options), 0.5f);
  EXPECT_EQ(strokeWidth(3, 0, options), 0.5f);

  TreeBuilder t;
  FlowNode* s = t.node("S", NodeKind::Source, {0, 0}, 0);
  s->addChild(t.node("A", NodeKind::Destination, {1, 0}, 0));
  s->addChild(t.node("B", NodeKind::Destination, {0, 1}, 0));
  const Scene scene = buildScene(s, options);
  ASSERT_EQ(scene.strokes.size(), 2u);
  for (const Stroke& stroke : scene.strokes) EXPECT_EQ(stroke.width, 0.5f);
}

TEST(SceneBuilderTest, AWidthReferenceTakesThePlaceOfTheTotalFlow) {
  TreeBuilder t;
  FlowNode* s = t.node("S", NodeKind::Source, {0, 0}, 8);
  s->addChild(t.node("A", NodeKind::Destination, {1, 0}, 6));
  s->addChild(t.node("B", NodeKind::Destination, {0, 1}, 2));
  SceneOptions options;
  options.minSplineWidth = 0.5f;
  options.maxSplineWidth = 2.5f;
  struct Case {
    std::optional<float> reference;
    float a, b;
  };
  const Case cases[] = {
      {std::nullopt, 2.0f, 1.0f},  // shares of the total, 8
      {8.0f, 2.0f, 1.0f},          // the total itself changes nothing
      {16.0f, 1.25f, 0.75f},       // half the shares
      {4.0f, 3.5f, 1.5f},          // A carries more than the reference: wider than the maximum
  };
  for (const Case& c : cases) {
    options.widthReference = c.reference;
    const Scene scene = buildScene(s, options);
    ASSERT_EQ(scene.strokes.size(), 2u);
    EXPECT_EQ(scene.strokes[0].width, c.a);
    EXPECT_EQ(scene.strokes[1].width, c.b);
  }
}

TEST(SceneBuilderTest, LabelsAnchorAtTheirPlacesOwnPositions) {
  // Places a whole unit would merge (a city in degrees), halves, and places far beyond any
  // 32-bit integer: each label keeps its place's position to the bit.
  const Vec2 places[] = {{-3.7038f, 40.4168f}, {-3.6883f, 40.4531f}, {2.5f, -2.5f},
                         {-0.4f, 0.5f},        {3e9f, -1e12f},       {-2147483648.0f, 1e30f}};
  TreeBuilder t;
  FlowNode* s = t.node("S", NodeKind::Source, {-3.70f, 40.42f}, 6);
  for (const Vec2 p : places) s->addChild(t.node("D", NodeKind::Destination, p, 1));
  const Scene scene = buildScene(s, SceneOptions{});
  ASSERT_EQ(scene.labels.size(), std::size(places) + 1);
  for (const Label& label : scene.labels) {
    ASSERT_NE(label.node, nullptr);
    EXPECT_EQ(label.x, label.node->position.x);
    EXPECT_EQ(label.y, label.node->position.y);
  }
}

TEST(StrokeTest, SplineHitsItsInnerPointsAndHasCatmullRomWeights) {
  const std::array<Vec2, 4> p{{{-2, -0.5f}, {0.3f, 0.7f}, {4, 1}, {8, 3}}};
  EXPECT_EQ(evaluateSpline(0.0f, p), p[1]);
  EXPECT_EQ(evaluateSpline(1.0f, p), p[2]);
  const Vec2 mid = evaluateSpline(0.5f, p);
  expectNear(mid,
             {(-p[0].x + 9 * p[1].x + 9 * p[2].x - p[3].x) / 16,
              (-p[0].y + 9 * p[1].y + 9 * p[2].y - p[3].y) / 16},
             "t = 0.5");
}

TEST(StrokeTest, WorkedExampleFirstAndLastCrossSections) {
  std::array<StrokePair, strokeSections> pairs;
  ASSERT_TRUE(tessellateStroke({{{{-2, -0.5f}, {0, 0}, {4, 1}, {8, 3}}}, 0.8f}, pairs));
  expectNear(pairs[0].left, {-0.09701f, 0.38806f}, "first left");
  expectNear(pairs[0].right, {0.09701f, -0.38806f}, "first right");
  expectNear(pairs[40].left, {3.85955f, 1.37453f}, "last left");
  expectNear(pairs[40].right, {4.14045f, 0.62547f}, "last right");
}

TEST(StrokeTest, StraightPointsGiveAnEvenBandAndZeroWidthCollapses) {
  const Stroke stroke{{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, 0.4f};
  std::array<StrokePair, strokeSections> pairs;
  ASSERT_TRUE(tessellateStroke(stroke, pairs));
  const float h = 0.2f / std::sqrt(2.0f);
  for (std::size_t i = 0; i < strokeSections; ++i) {
    const float along = 1.0f + static_cast<float>(i) / 40.0f;
    expectNear(pairs[i].left, {along - h, along + h}, "left");
    expectNear(pairs[i].right, {along + h, along - h}, "right");
  }
  Stroke thin = stroke;
  thin.width = 0.0f;
  ASSERT_TRUE(tessellateStroke(thin, pairs));
  for (const StrokePair& pair : pairs) EXPECT_EQ(pair.left, pair.right);
}

// Cross-sections without a direction borrow a neighbour's normal; a stroke with none at all
// is not drawn.
TEST(StrokeTest, MissingDirectionsBorrowANeighbouringNormal) {
  std::array<StrokePair, strokeSections> pairs;
  // P2 = P0: no direction at the start; it takes the normal of the next cross-section.
  ASSERT_TRUE(tessellateStroke({{{{4, 0}, {0, 0}, {4, 0}, {8, 0}}}, 1.0f}, pairs));
  EXPECT_EQ(pairs[0].left.x, pairs[0].right.x);
  EXPECT_NEAR(pairs[0].left.y - pairs[0].right.y, pairs[1].left.y - pairs[1].right.y, kTol);
  EXPECT_NE(pairs[0].left, pairs[0].right);
  // P3 = P1: no direction at the end; it takes the normal of the one before.
  ASSERT_TRUE(tessellateStroke({{{{-4, 0}, {0, 0}, {4, 0}, {0, 0}}}, 1.0f}, pairs));
  EXPECT_NEAR(pairs[40].left.y - pairs[40].right.y, pairs[39].left.y - pairs[39].right.y, kTol);
  EXPECT_NE(pairs[40].left, pairs[40].right);
  for (const StrokePair& pair : pairs) {
    EXPECT_TRUE(std::isfinite(pair.left.x) && std::isfinite(pair.left.y));
  }
  EXPECT_FALSE(tessellateStroke({{{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1.0f}, pairs));
}

TEST(ViewBoxTest, ExtentsAspectZoomScaleAndCentre) {
  ViewState view;
  view.centerX = 50;
  view.centerY = 25;
  const Vec2 low{0, 0};
  const Vec2 high{100, 50};
  ViewBox box = computeViewBox(view, true, low, high);
  EXPECT_NEAR(box.left, -16.667f, 1e-3f);
  EXPECT_NEAR(box.right, 116.667f, 1e-3f);
  EXPECT_NEAR(box.top, 97.5f, 1e-3f);
  EXPECT_NEAR(box.bottom, -47.5f, 1e-3f);

  view.viewWidth = 480;
  view.viewHeight = 640;
  box = computeViewBox(view, true, low, high);
  EXPECT_NEAR(box.left, 0.0f, 1e-3f);
  EXPECT_NEAR(box.right, 100.0f, 1e-3f);
  EXPECT_NEAR(box.top, 121.667f, 1e-3f);
  EXPECT_NEAR(box.bottom, -71.667f, 1e-3f);

  view = ViewState{};
  view.viewWidth = view.viewHeight = 300;
  view.zoom = 2;
  box = computeViewBox(view, false, low, high);  // not loaded: m = 1
  EXPECT_FLOAT_EQ(box.left, -1.0f);
  EXPECT_FLOAT_EQ(box.right, 1.0f);
  EXPECT_FLOAT_EQ(box.top, 1.45f);
  EXPECT_FLOAT_EQ(box.bottom, -1.45f);
}

TEST(ViewBoxTest, ProjectionWidensOnlyDegenerateSpans) {
  const ViewBox normal{-3, 5, 2, -1};
  const ViewBox same = projectionBox(normal);
  EXPECT_EQ(same.left, -3);
  EXPECT_EQ(same.right, 5);
  EXPECT_EQ(same.top, 2);
  EXPECT_EQ(same.bottom, -1);

  // A map that is a single point: a unit square around it.
  ViewState view;
  view.centerX = 7;
  view.centerY = -2;
  const ViewBox point = projectionBox(computeViewBox(view, true, {7, -2}, {7, -2}));
  EXPECT_FLOAT_EQ(point.left, 6.5f);
  EXPECT_FLOAT_EQ(point.right, 7.5f);
  EXPECT_FLOAT_EQ(point.bottom, -2.5f);
  EXPECT_FLOAT_EQ(point.top, -1.5f);

  // A zero horizontal scale: the horizontal span borrows the vertical one.
  view.scaleX = 0;
  const ViewBox flat = projectionBox(computeViewBox(view, true, {0, 0}, {10, 10}));
  EXPECT_FLOAT_EQ(flat.right - flat.left, flat.top - flat.bottom);
  EXPECT_FLOAT_EQ(flat.left + flat.right, 14.0f);

  // Far from the origin a unit span rounds away; the result still has a width.
  const ViewBox far = projectionBox({1e12f, 1e12f, 1e12f, 1e12f});
  EXPECT_GT(far.right, far.left);
  EXPECT_GT(far.top, far.bottom);
  const ViewBox nan = projectionBox({std::nanf(""), 1, 1, -1});
  EXPECT_TRUE(std::isfinite(nan.left) && std::isfinite(nan.right));
  EXPECT_GT(nan.right, nan.left);
}

// A map of one point is measured as a square around it, the basemap's span or a few units wide;
// a pixel's span follows the zoom, the scales and the picture, not the centre; and widths in
// pixels become map units by it.
TEST(ViewBoxTest, OnePointMapsAndTheSpanOfAPixel) {
  const Extents lone = viewExtents({7, -2}, {7, -2});
  EXPECT_EQ(lone.minCorner, (Vec2{7 - kLoneSpan / 2, -2 - kLoneSpan / 2}));
  EXPECT_EQ(lone.maxCorner, (Vec2{7 + kLoneSpan / 2, -2 + kLoneSpan / 2}));
  const Extents line = viewExtents({0, 3}, {10, 3});  // one axis of no size is enough
  EXPECT_EQ(line.minCorner, (Vec2{0, 3}));
  EXPECT_EQ(line.maxCorner, (Vec2{10, 3}));
  BasemapLayer world;
  world.land = {{{{-180, -60}, {180, -60}, {0, 85}}}};
  world.borders = {{{0, -90}, {1, 0}}};
  EXPECT_EQ(loneSpan(&world), 360.0f);
  const BasemapLayer none;
  EXPECT_EQ(loneSpan(&none), kLoneSpan);
  EXPECT_EQ(loneSpan(nullptr), kLoneSpan);

  ViewState view;
  view.viewWidth = 400;
  view.viewHeight = 200;
  view.scaleY = 1.0f;
  const Extents extents{{0, 0}, {100, 50}};
  const auto span = [&] { return pixelSpan(view, extents, 400, 200); };
  const PixelMap picture(computeViewBox(view, true, extents.minCorner, extents.maxCorner), 400,
                         200);
  EXPECT_DOUBLE_EQ(span(), picture.unitsPerPixelX());
  EXPECT_DOUBLE_EQ(span(), 0.5);
  view.centerX = 1e6f;
  EXPECT_DOUBLE_EQ(span(), 0.5);
  view.zoom = 0.25f;
  EXPECT_DOUBLE_EQ(span(), 0.125);
  view.scaleY = 4.0f;  // the geometric mean of 0.125 across and 0.5 down
  EXPECT_DOUBLE_EQ(span(), 0.25);
  view.scaleX = 0.0f;  // no span across: the one down
  EXPECT_DOUBLE_EQ(span(), 0.5);
  view.scaleY = 0.0f;
  EXPECT_DOUBLE_EQ(span(), 1.0);

  SceneOptions pixels;
  pixels.widthUnit = WidthUnit::Pixels;
  pixels.minSplineWidth = 2.0f;
  pixels.maxSplineWidth = 30.0f;
  const SceneOptions map = widthsInMapUnits(pixels, 0.001);
  EXPECT_EQ(map.widthUnit, WidthUnit::Map);
  EXPECT_FLOAT_EQ(map.minSplineWidth, 0.002f);
  EXPECT_FLOAT_EQ(map.maxSplineWidth, 0.03f);
  EXPECT_TRUE(widthsInMapUnits(map, 0.001) == map);
}

}  // namespace
}  // namespace flowmap
