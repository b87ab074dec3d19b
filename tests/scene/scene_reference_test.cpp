// The scene walk against a literal, recursive version of the drawing rules, on the bundled
// maps, bit for bit, and through the JSON export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/json_writer.h"
#include "layout/pipeline.h"
#include "scene/scene_builder.h"

namespace flowmap {
namespace {

// Collects what the literal walk emits: strokes and labels each in emission order, plus one
// "stroke" or "label" tag per item so the interleaving can be compared with the scene's order
// list.
struct Drawn {
  std::vector<Stroke> strokes;
  std::vector<Label> labels;
  std::vector<std::string> order;
};

// A plain recursive restatement of the drawing rules; minWidth, maxWidth and total must be set
// before drawFlowTree, which appends into out.
struct Literal {
  float minWidth;
  float maxWidth;
  float total;
  Drawn out;

  // Interpolates linearly by the node's share of total flow, in double. For example min 0.02, max
  // 1.5, total 10 and flow 5 give share 0.5 and width 0.76; flow equal to total gives maxWidth. A
  // zero total returns minWidth rather than dividing by zero.
  float width(const FlowNode* x) const {
    if (total == 0.0f) return minWidth;
    const double share = static_cast<double>(x->flow) / static_cast<double>(total);
    return static_cast<float>((1.0 - share) * static_cast<double>(minWidth) +
                              share * static_cast<double>(maxWidth));
  }

  // Depth-first, pre-order for strokes and post-order for labels: each child's stroke is pushed
  // before its subtree is walked, and a node's label only after all its children.
  void drawFlowTree(const FlowNode* n) {
    if (n->hasChildren()) {
      for (const FlowNode* c : n->getChildren()) {
        const Vec2 pn = n->position;
        const Vec2 pc = c->position;
        const FlowNode* h = n->largestChild();
        Vec2 c0;
        // Below the root, the first control point is the parent's position shifted by this child's
        // offset from the largest child.
        if (n->hasParent) {
          c0.x = n->parent->position.x + pc.x - h->position.x;
          c0.y = n->parent->position.y + pc.y - h->position.y;
        } else {
          // At the root, the first control point lies half a step beyond the node, away from its
          // largest child: node (0, 0) with largest child (2, 0) gives (-1, 0).
          c0.x = pn.x + 0.5f * (pn.x - h->position.x);
          c0.y = pn.y + 0.5f * (pn.y - h->position.y);
        }
        Vec2 c3;
        // A leaf's last control point extends the segment by half past the child: node (0, 0),
        // child (4, 2) gives (6, 3).
        if (c->hasChildren()) {
          c3 = c->largestChild()->position;
        } else {
          c3.x = pc.x + 0.5f * (pc.x - pn.x);
          c3.y = pc.y + 0.5f * (pc.y - pn.y);
        }
        const float wc = width(c);
        const float wn = width(n);
        float dx = pc.x - c0.x;
        float dy = pc.y - c0.y;
        float length = std::sqrt(dx * dx + dy * dy);
        // When the first control point coincides with the child, the node-to-child direction is
        // used instead; if that is zero too, the direction stays zero and no offset or nudge
        // follows.
        if (length == 0.0f) {
          dx = pc.x - pn.x;
          dy = pc.y - pn.y;
          length = std::sqrt(dx * dx + dy * dy);
        }
        if (length != 0.0f) {
          dx = dx / length;
          dy = dy / length;
        }
        // Left-hand normal of the unit direction, along which the start is shifted.
        const float nx = -dy;
        const float ny = dx;
        Vec2 s = pn;
        // The start moves off the node's centre by half the width difference, to the side the
        // child's side value selects. For example wn 1.0 and wc 0.4 shift it 0.3.
        if (n->kind != NodeKind::Source) {
          const float o = wn / 2.0f - wc / 2.0f;
          if (c->side == 0) {
            s = {pn.x + o * nx, pn.y + o * ny};
          } else {
            s = {pn.x - o * nx, pn.y - o * ny};
          }
        }
        // Steps the start 0.005 back against the stroke's direction.
        s = {s.x - 0.005f * dx, s.y - 0.005f * dy};
        out.strokes.push_back({{c0, s, pc, c3}, wc});
        out.order.push_back("stroke");
        drawFlowTree(c);
      }
    }
    // Only source and destination nodes get a label, at the node's position, with size 18.
    if (n->kind == NodeKind::Source || n->kind == NodeKind::Destination) {
      out.labels.push_back({n->name, n->position.x, n->position.y, 18});
      out.order.push_back("label");
    }
  }
};

// Compares the bit patterns, so 0.0 and -0.0 count as different while a NaN matches an identical
// NaN.
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class SceneReferenceTest : public testing::TestWithParam<std::string> {};

TEST_P(SceneReferenceTest, SceneAndJsonMatchTheLiteralWalkBitForBit) {
  DataSet data;
  const std::string path = std::string(FLOWMAP_EXAMPLES_DIR) + "/" + GetParam();
  ASSERT_FALSE(data.load(path));
  const FlowNode* root = layoutDataSet(data);
  // The second pair has minWidth above maxWidth, so widths shrink as flow grows.
  for (const auto& [minWidth, maxWidth] : {std::pair{0.02f, 1.5f}, std::pair{0.3f, 0.07f}}) {
    SceneOptions options;
    options.minSplineWidth = minWidth;
    options.maxSplineWidth = maxWidth;
    const Scene scene = buildScene(root, options);
    // The total is the root's flow, matching the share computed in width.
    Literal literal{minWidth, maxWidth, root->flow, {}};
    literal.drawFlowTree(root);
    const Drawn& expected = literal.out;

    ASSERT_EQ(scene.strokes.size(), expected.strokes.size());
    ASSERT_EQ(scene.order.size(), expected.order.size());
    for (std::size_t i = 0; i < scene.order.size(); ++i) {
      EXPECT_EQ(scene.order[i].type == Scene::Item::Type::Stroke ? "stroke" : "label",
                expected.order[i]);
    }
    for (std::size_t i = 0; i < scene.strokes.size(); ++i) {
      for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(sameBits(scene.strokes[i].points[k].x, expected.strokes[i].points[k].x) &&
                    sameBits(scene.strokes[i].points[k].y, expected.strokes[i].points[k].y))
            << "stroke " << i << " point " << k;
      }
      ASSERT_TRUE(sameBits(scene.strokes[i].width, expected.strokes[i].width)) << i;
    }
    ASSERT_EQ(scene.labels.size(), expected.labels.size());
    for (std::size_t i = 0; i < scene.labels.size(); ++i) {
      EXPECT_EQ(scene.labels[i].text, expected.labels[i].text);
      EXPECT_EQ(scene.labels[i].x, expected.labels[i].x);
      EXPECT_EQ(scene.labels[i].y, expected.labels[i].y);
    }

    // The JSON numbers read back to the very same floats.
    std::string json;
    ASSERT_FALSE(writeLayoutJson(json, data, root, scene));
    const auto strokesAt = json.find("\"strokes\":[");
    const auto labelsAt = json.find("\"labels\":[");
    ASSERT_NE(strokesAt, std::string::npos);
    ASSERT_NE(labelsAt, std::string::npos);
    // Relies on "labels" following "strokes" in the JSON, so this span holds only stroke data.
    const std::string strokesText = json.substr(strokesAt, labelsAt - strokesAt);
    const std::regex number(R"(-?[0-9][0-9.eE+\-]*)");
    std::vector<float> numbers;
    for (auto it = std::sregex_iterator(strokesText.begin(), strokesText.end(), number);
         it != std::sregex_iterator(); ++it) {
      numbers.push_back(std::strtof(it->str().c_str(), nullptr));
    }
    // Each stroke writes four x, y points and a width, nine numbers, and nothing else numeric in
    // the span.
    ASSERT_EQ(numbers.size(), expected.strokes.size() * 9);
    for (std::size_t i = 0; i < expected.strokes.size(); ++i) {
      const Stroke& s = expected.strokes[i];
      const float want[9] = {s.points[0].x, s.points[0].y, s.points[1].x,
                             s.points[1].y, s.points[2].x, s.points[2].y,
                             s.points[3].x, s.points[3].y, s.width};
      for (int k = 0; k < 9; ++k) {
        ASSERT_TRUE(sameBits(numbers[i * 9 + k], want[k])) << "stroke " << i << " value " << k;
      }
    }
    const std::string labelsText = json.substr(labelsAt);
    // Group 1 is the escaped text and groups 2 and 3 are x and y; only the coordinates are checked
    // bit for bit.
    const std::regex label(
        R"re(\{"text":"((?:[^"\\]|\\.)*)","x":(-?[0-9][0-9.eE+\-]*),"y":(-?[0-9][0-9.eE+\-]*)\})re");
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(labelsText.begin(), labelsText.end(), label);
         it != std::sregex_iterator(); ++it, ++count) {
      ASSERT_LT(count, expected.labels.size());
      EXPECT_TRUE(sameBits(std::strtof((*it)[2].str().c_str(), nullptr), expected.labels[count].x));
      EXPECT_TRUE(sameBits(std::strtof((*it)[3].str().c_str(), nullptr), expected.labels[count].y));
    }
    EXPECT_EQ(count, expected.labels.size());
  }
}

INSTANTIATE_TEST_SUITE_P(BundledMaps, SceneReferenceTest,
                         testing::Values("us_states_from_CA.flm", "us_flights_from_ATL.flm",
                                         "world_refugees_from_SOM_2009.flm"));

}  // namespace
}  // namespace flowmap
