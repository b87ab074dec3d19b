#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "data/data_set.h"
#include "export/svg_writer.h"
#include "layout/pipeline.h"
#include "scene/scene_builder.h"
#include "scene/view_box.h"

namespace flowmap {
namespace {

struct Counts {
  int polygons = 0;
  int texts = 0;
  int rects = 0;
  std::vector<std::string> textContents;
  std::vector<std::string> sequence;  // polygon / text, in document order
};

void count(xmlNode* node, Counts& counts) {
  // Iterative walk of the element tree.
  std::vector<xmlNode*> stack{node};
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(n->name);
      if (name == "polygon") {
        ++counts.polygons;
        counts.sequence.push_back("stroke");
      } else if (name == "text") {
        ++counts.texts;
        counts.sequence.push_back("label");
        xmlChar* content = xmlNodeGetContent(n);
        counts.textContents.emplace_back(reinterpret_cast<const char*>(content));
        xmlFree(content);
      } else if (name == "rect") {
        ++counts.rects;
      }
      if (n->children != nullptr) {
        // Finish the siblings after the subtree: document order.
        if (n->next != nullptr) stack.push_back(n->next);
        stack.push_back(n->children);
        break;
      }
    }
  }
}

// Parses with libxml2 (no network, no entity loading); false when not well-formed.
bool parse(const std::string& svg, Counts& counts, std::string& rootName) {
  xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  xmlNode* root = xmlDocGetRootElement(doc);
  rootName = reinterpret_cast<const char*>(root->name);
  count(root, counts);
  xmlFreeDoc(doc);
  return true;
}

TEST(SvgTest, BundledMapParsesWithOnePolygonPerStrokeAndOneTextPerLabelInOrder) {
  DataSet data;
  ASSERT_FALSE(data.load(std::string(FLOWMAP_EXAMPLES_DIR) + "/us_states_from_CA.flm"));
  const FlowNode* root = layoutDataSet(data);
  SceneOptions options;
  options.showBoundingBoxes = true;
  const Scene scene = buildScene(root, options);
  ViewState view;
  view.viewWidth = 1280;
  view.viewHeight = 960;
  const ViewBox box = computeViewBox(view, true, data.minCorner(), data.maxCorner());
  std::string svg;
  writeSvg(svg, scene, box, 1280, 960);

  Counts counts;
  std::string rootName;
  ASSERT_TRUE(parse(svg, counts, rootName));
  EXPECT_EQ(rootName, "svg");
  EXPECT_EQ(counts.polygons, static_cast<int>(scene.strokes.size()));
  EXPECT_EQ(counts.texts, static_cast<int>(scene.labels.size()));
  EXPECT_EQ(counts.rects, static_cast<int>(scene.boxes.size()) + 1);  // plus the background
  ASSERT_EQ(counts.sequence.size(), scene.order.size());
  for (std::size_t i = 0; i < scene.order.size(); ++i) {
    EXPECT_EQ(counts.sequence[i],
              scene.order[i].type == Scene::Item::Type::Stroke ? "stroke" : "label");
  }
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    EXPECT_EQ(counts.textContents[i], scene.labels[i].text);
  }
}

TEST(SvgTest, LabelTextIsEscapedAndTheGeometryFlipsIntoSvgAxes) {
  Scene scene;
  scene.strokes.push_back({{{{-2, -0.5f}, {0, 0}, {4, 1}, {8, 3}}}, 0.8f});
  scene.order.push_back({Scene::Item::Type::Stroke, 0});
  for (const char* text : {"A & B <x> \"q\"", "Caf\xe9", "Ok\x01"}) {
    scene.order.push_back(
        {Scene::Item::Type::Label, static_cast<std::uint32_t>(scene.labels.size())});
    scene.labels.push_back({text, 3, -7, 18});
  }
  std::string svg;
  writeSvg(svg, scene, {-10, 10, 5, -5}, 400, 100);
  Counts counts;
  std::string rootName;
  ASSERT_TRUE(parse(svg, counts, rootName)) << svg;
  ASSERT_EQ(counts.textContents.size(), 3u);
  EXPECT_EQ(counts.textContents[0], "A & B <x> \"q\"");
  EXPECT_EQ(counts.textContents[1], "Caf\xc3\xa9");  // a lone Latin-1 byte as its character
  EXPECT_EQ(counts.textContents[2], "Ok");
  // viewBox: left, -top, width, height; the label's y is flipped; font-size is 18 pixels of
  // a 400-pixel-wide picture of a 20-unit-wide box.
  EXPECT_NE(svg.find("viewBox=\"-10 -5 20 10\""), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"0.9"), std::string::npos) << svg;
  // Glyphs keep their pixel proportions: y stretched by (10 / 100) / (20 / 400) about the anchor.
  EXPECT_NE(svg.find("x=\"3\" y=\"7\" transform=\"matrix(1 0 0 2 0 -7)\""), std::string::npos);
  // The first vertex of the polygon is the stroke's first left vertex, y flipped.
  EXPECT_NE(svg.find("points=\"-0.0970"), std::string::npos);
  EXPECT_NE(svg.find(",-0.3880"), std::string::npos);
}

}  // namespace
}  // namespace flowmap
