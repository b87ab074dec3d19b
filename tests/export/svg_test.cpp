#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/svg_writer.h"
#include "layout/pipeline.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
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

// The elements named name below the element with the given id, in document order.
std::vector<xmlNode*> elementsIn(xmlNode* root, const std::string& id, const std::string& name) {
  std::vector<xmlNode*> found;
  std::vector<std::pair<xmlNode*, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [node, within] = stack.back();
    stack.pop_back();
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      bool inside = within;
      if (xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"))) {
        inside = inside || id == reinterpret_cast<const char*>(value);
        xmlFree(value);
      }
      if (inside && name == reinterpret_cast<const char*>(node->name)) found.push_back(node);
      if (node->children != nullptr) {
        if (node->next != nullptr) stack.emplace_back(node->next, within);
        stack.emplace_back(node->children, inside);
        break;
      }
    }
  }
  return found;
}

std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

TEST(SvgTest, HairlinesLieUnderTheTreeOnePixelWideOnBothAxes) {
  DataSet data;
  ASSERT_FALSE(data.load(std::string(FLOWMAP_EXAMPLES_DIR) + "/us_states_from_CA.flm"));
  const Scene scene = buildScene(layoutDataSet(data), SceneOptions{});
  ViewState view;
  view.viewWidth = 640;
  view.viewHeight = 480;
  const ViewBox box = computeViewBox(view, true, data.minCorner(), data.maxCorner());
  std::string svg;
  writeSvg(svg, scene, box, 640, 480);
  xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(doc, nullptr);
  xmlNode* root = xmlDocGetRootElement(doc);
  const auto hairlines = elementsIn(root, "hairlines", "polyline");
  ASSERT_EQ(hairlines.size(), scene.strokes.size());
  EXPECT_TRUE(elementsIn(root, "tree", "polyline").empty());
  // Before the tree, whose polygons and texts lie over them.
  xmlNode* group = hairlines[0]->parent;
  ASSERT_NE(xmlNextElementSibling(group), nullptr);
  EXPECT_EQ(attribute(xmlNextElementSibling(group), "id"), "tree");
  // Points in pixels, and a transform that takes a pixel to the view box's units on each axis:
  // the first point is the start of the first stroke.
  float a = 0, d = 0, e = 0, f = 0, px = 0, py = 0;
  ASSERT_EQ(
      std::sscanf(attribute(group, "transform").c_str(), "matrix(%f 0 0 %f %f %f)", &a, &d, &e, &f),
      4);
  EXPECT_NEAR(a, (box.right - box.left) / 640.0f, 1e-6f);
  EXPECT_NEAR(d, (box.top - box.bottom) / 480.0f, 1e-6f);
  ASSERT_EQ(std::sscanf(attribute(hairlines[0], "points").c_str(), "%f,%f", &px, &py), 2);
  EXPECT_NEAR(a * px + e, scene.strokes[0].points[1].x, a / 50);
  EXPECT_NEAR(d * py + f, -scene.strokes[0].points[1].y, d / 50);
  EXPECT_EQ(attribute(group, "stroke-width"), "1");
  xmlFreeDoc(doc);
}

TEST(SvgTest, HairlinesFarOutsideThePictureAreWrittenAsNumbers) {
  // Picture coordinates of 1e21 pixels and beyond have more digits than a fixed-point text has
  // room for.
  Scene scene;
  scene.strokes.push_back({{{{-1e20f, 0}, {0, 0}, {1e20f, 3e30f}, {2e20f, 3e30f}}}, 0.5f, 1});
  scene.order.push_back({Scene::Item::Type::Stroke, 0});
  std::string svg;
  writeSvg(svg, scene, {-10, 10, 5, -5}, 400, 100);
  xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(doc, nullptr);
  const auto hairlines = elementsIn(xmlDocGetRootElement(doc), "hairlines", "polyline");
  ASSERT_EQ(hairlines.size(), 1u);
  const std::string points = attribute(hairlines[0], "points");
  xmlFreeDoc(doc);
  // Pairs of numbers, nothing else.
  std::size_t pairs = 0;
  for (std::size_t at = 0; at < points.size();) {
    char* end = nullptr;
    std::strtod(points.c_str() + at, &end);
    ASSERT_EQ(*end, ',') << points.substr(at, 40);
    std::strtod(end + 1, &end);
    ASSERT_TRUE(*end == ' ' || *end == '\0') << points.substr(at, 40);
    at = static_cast<std::size_t>(end - points.c_str()) + 1;
    ++pairs;
  }
  EXPECT_EQ(pairs, strokeSections);
}

TEST(SvgTest, PlacedLabelsAndTheLegendAreGroupsOfTheirOwn) {
  DataSet data;
  ASSERT_FALSE(data.load(std::string(FLOWMAP_EXAMPLES_DIR) + "/us_states_from_CA.flm"));
  const FlowNode* root = layoutDataSet(data);
  const Scene scene = buildScene(root, SceneOptions{});
  ViewState view;
  view.viewWidth = 640;
  view.viewHeight = 480;
  const ViewBox box = computeViewBox(view, true, data.minCorner(), data.maxCorner());
  const PixelMap map(box, 640, 480);
  const std::vector<LabelExtents> extents(scene.labels.size(), LabelExtents{0, -4, 60, 13});
  const auto placed = placeLabels(scene, extents, labelImportance(scene, data.destinations()), map);
  const Legend legend = buildLegend(scene, root->flow, SceneOptions{}, map, nullptr);
  std::string svg;
  writeSvg(svg, scene, box, 640, 480, Overlays{&placed, &legend});
  xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(doc, nullptr);
  xmlNode* svgRoot = xmlDocGetRootElement(doc);
  EXPECT_TRUE(elementsIn(svgRoot, "tree", "text").empty()) << "placed labels replace the tree's";
  const auto texts = elementsIn(svgRoot, "labels", "text");
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].shown) shown.push_back(i);
  }
  ASSERT_EQ(texts.size(), shown.size());
  ASSERT_LT(shown.size(), placed.size()) << "the example has labels without room";
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const PlacedLabel& p = placed[shown[k]];
    xmlChar* content = xmlNodeGetContent(texts[k]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content)), scene.labels[shown[k]].text);
    xmlFree(content);
    // At its pen, in the view box's units.
    EXPECT_NEAR(std::stof(attribute(texts[k], "x")), map.dataX(p.penX), 1e-3);
    EXPECT_NEAR(std::stof(attribute(texts[k], "y")), -map.dataY(p.penY), 1e-3);
  }
  const auto values = elementsIn(svgRoot, "legend", "text");
  ASSERT_EQ(values.size(), legend.entries.size());
  xmlChar* first = xmlNodeGetContent(values.back());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first)), legend.entries.back().text);
  xmlFree(first);
  EXPECT_EQ(elementsIn(svgRoot, "legend", "rect").size(), legend.entries.size() + 1);
  xmlFreeDoc(doc);

  // Without overlays neither group is written.
  std::string plain;
  writeSvg(plain, scene, box, 640, 480);
  EXPECT_EQ(plain.find("id=\"labels\""), std::string::npos);
  EXPECT_EQ(plain.find("id=\"legend\""), std::string::npos);
}

}  // namespace
}  // namespace flowmap
