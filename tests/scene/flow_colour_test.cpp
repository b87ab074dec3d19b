// Colour by flow: the ramp against the published colour map it is taken from, the log scale
// over a map's flows, and the scene's strokes coloured by it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/flow_colour.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "tree/node_arena.h"

namespace flowmap {
namespace {

// Relative luminance of an sRGB colour.
double luminance(const std::array<float, 3>& c) {
  const auto linear = [](float v) {
    const auto x = static_cast<double>(v);
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

TEST(FlowColourTest, TheRampFollowsMagmaFromLightToDark) {
  // Entries of the published 256-entry table (matplotlib's magma, CC0): the ramp runs from
  // entry 208 at t = 0 to entry 32 at t = 1.
  const struct {
    double t;
    std::array<float, 3> magma;
  } cases[] = {
      {0.0, {0.996096f, 0.653659f, 0.446213f}},   // entry 208
      {0.25, {0.921884f, 0.341098f, 0.377376f}},  // entry 164
      {0.5, {0.664915f, 0.198075f, 0.488836f}},   // entry 120
      {0.75, {0.390384f, 0.100379f, 0.501864f}},  // entry 76
      {1.0, {0.113094f, 0.065492f, 0.276784f}},   // entry 32
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const std::array<float, 3> colour = rampColour(c.t);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], c.magma[k], 0.01f);
  }
  // Beyond the ends, and for no number, the ends.
  EXPECT_EQ(rampColour(-3), rampColour(0));
  EXPECT_EQ(rampColour(std::numeric_limits<double>::quiet_NaN()), rampColour(0));
  EXPECT_EQ(rampColour(7), rampColour(1));
  // Every step darker than the one before: small flows light, large ones dark.
  for (int i = 1; i <= 100; ++i) {
    EXPECT_LT(luminance(rampColour(i / 100.0)), luminance(rampColour((i - 1) / 100.0))) << i;
  }
  // The light end still shows on white paper, the dark end is not black text.
  EXPECT_LT(luminance(rampColour(0)), 0.6);
  EXPECT_GT(luminance(rampColour(1)), 0.01);
}

TEST(FlowColourTest, FlowsLieOnALogarithmicScaleBetweenTheSmallestAndTheLargest) {
  const FlowScale scale{10, 1000};
  EXPECT_DOUBLE_EQ(scale.position(10), 0.0);
  EXPECT_DOUBLE_EQ(scale.position(100), 0.5);  // the geometric mean lies halfway
  EXPECT_DOUBLE_EQ(scale.position(1000), 1.0);
  EXPECT_DOUBLE_EQ(scale.position(5), 0.0);
  EXPECT_DOUBLE_EQ(scale.position(0), 0.0);
  EXPECT_DOUBLE_EQ(scale.position(-4), 0.0);
  EXPECT_DOUBLE_EQ(scale.position(1e6), 1.0);
  EXPECT_DOUBLE_EQ((FlowScale{7, 7}.position(7)), 1.0);  // one flow: the dark end
  EXPECT_DOUBLE_EQ((FlowScale{}.position(7)), 0.0);
}

TEST(FlowColourTest, StrokesAndTheirScaleComeFromTheMapsFlows) {
  // S with D (flow 1), E (flow 10), F (flow 100) and G (flow 0).
  NodeArena arena;
  const auto node = [&](const char* name, NodeKind kind, Vec2 p, float flow) {
    return arena.makeNode(name, flow, p, arena.makeBox(BoundingBox(p, 1, 1)), kind);
  };
  FlowNode* s = node("S", NodeKind::Source, {0, 0}, 111);
  s->addChild(node("D", NodeKind::Destination, {1, 2}, 1));
  s->addChild(node("E", NodeKind::Destination, {-2, 1}, 10));
  s->addChild(node("F", NodeKind::Destination, {3, -1}, 100));
  s->addChild(node("G", NodeKind::Destination, {-1, -3}, 0));

  const Scene plain = buildScene(s, SceneOptions{});
  EXPECT_TRUE(plain.strokeColors.empty()) << "off: every stroke in the stroke colour";
  for (std::size_t i = 0; i < plain.strokes.size(); ++i) {
    EXPECT_EQ(strokeColorOf(plain, i), strokeColor);
  }

  SceneOptions byFlow;
  byFlow.colourByFlow = true;
  const Scene coloured = buildScene(s, byFlow);
  const FlowScale scale = flowScale(coloured);
  EXPECT_DOUBLE_EQ(scale.low, 1.0);  // the flow of 0 does not count
  EXPECT_DOUBLE_EQ(scale.high, 100.0);
  ASSERT_EQ(coloured.strokeColors.size(), 4u);
  EXPECT_EQ(coloured.strokeColors[0], rampColour(0.0));  // D, the smallest
  EXPECT_EQ(coloured.strokeColors[1], rampColour(0.5));  // E, halfway in decades
  EXPECT_EQ(coloured.strokeColors[2], rampColour(1.0));  // F, the largest
  EXPECT_EQ(coloured.strokeColors[3], rampColour(0.0));  // G, no flow
  // Nothing else of the scene changes.
  ASSERT_EQ(coloured.strokes.size(), plain.strokes.size());
  for (std::size_t i = 0; i < plain.strokes.size(); ++i) {
    EXPECT_EQ(coloured.strokes[i].points, plain.strokes[i].points);
    EXPECT_EQ(coloured.strokes[i].width, plain.strokes[i].width);
  }
}

}  // namespace
}  // namespace flowmap
