/*
 * Checks the SVG writer by parsing its output with libxml2 and comparing what it finds against the
 * scene, view box and overlays it was given. The shared helpers are used in a fixed pattern:
 * `show` loads, lays out and frames an example map into a `Shown`; `writeSvg` produces the text;
 * `Document` parses it; and `layers`, `elementsIn`, `attribute` and `pathNumbers` pull out the
 * groups, elements and numbers being compared. The tests cover layer order and naming, cubic
 * stroke paths against their splines, flow colours and the legend ramp, label pens and escaping,
 * hairlines, very large coordinates, and placed labels with leaders.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/svg_writer.h"
#include "layout/pipeline.h"
#include "scene/flow_colour.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/pixel_map.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "scene/view_box.h"

namespace flowmap {
namespace {

// A parsed SVG document, freed with it.
class Document {
 public:
  // Parses from memory without network access and with libxml2's error and warning output
  // silenced; a document that fails to parse leaves doc_ null, which wellFormed reports.
  explicit Document(const std::string& svg)
      : doc_(xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "map.svg", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
  // Copying is deleted because the destructor frees doc_, and two copies would free the same
  // document twice.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { xmlFreeDoc(doc_); }
  bool wellFormed() const { return doc_ != nullptr; }
  xmlNode* root() const { return xmlDocGetRootElement(doc_); }

 private:
  xmlDoc* doc_;
};

std::string attribute(xmlNode* node, const char* name) {
  // xmlGetProp returns a newly allocated string, or null when the attribute is absent; the null
  // case becomes an empty string, so tests can compare a missing attribute with "".
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// An attribute in Inkscape's namespace.
std::string inkscapeAttribute(xmlNode* node, const char* name) {
  // Matches the attribute by namespace URI rather than by prefix, so the result does not depend on
  // which prefix the writer declares for that namespace.
  xmlChar* value =
      xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                   reinterpret_cast<const xmlChar*>("http://www.inkscape.org/namespaces/inkscape"));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

std::string content(xmlNode* node) {
  // Returns the text of the node and all its descendants joined together, which for a text element
  // is its whole label as libxml2 decoded it, entities included.
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// The elements named name below the element with the given id, in document order.
std::vector<xmlNode*> elementsIn(xmlNode* root, const std::string& id, const std::string& name) {
  // Walks the tree depth-first with an explicit stack of (first sibling, already inside) pairs
  // rather than by recursion. `inside` becomes true at the element whose id matches and passes
  // only to its descendants, so its later siblings keep the parent's flag. The match on name also
  // covers the element carrying the id itself.
  std::vector<xmlNode*> found;
  std::vector<std::pair<xmlNode*, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [node, within] = stack.back();
    stack.pop_back();
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const bool inside = within || attribute(node, "id") == id;
      if (inside && name == reinterpret_cast<const char*>(node->name)) found.push_back(node);
      if (node->children != nullptr) {
        // The remaining siblings are pushed before the children, so the children sit on top of the
        // stack and are visited first; this is what keeps the results in document order.
        if (node->next != nullptr) stack.emplace_back(node->next, within);
        stack.emplace_back(node->children, inside);
        break;
      }
    }
  }
  return found;
}

// The top-level groups of the document, in order.
std::vector<xmlNode*> layers(xmlNode* root) {
  std::vector<xmlNode*> groups;
  // Looks only at the root's direct children, so groups nested inside a layer are not counted.
  for (xmlNode* n = root->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == "g") {
      groups.push_back(n);
    }
  }
  return groups;
}

// The numbers of a path's data, the command letters skipped.
std::vector<double> pathNumbers(const std::string& d, std::string& commands) {
  std::vector<double> numbers;
  // Each letter is appended to `commands` and each number to the result; for example, "M1,2C3 4"
  // gives commands "MC" and numbers {1, 2, 3, 4}.
  commands.clear();
  const char* at = d.c_str();
  while (*at != '\0') {
    if (std::isalpha(static_cast<unsigned char>(*at))) {
      commands += *at++;
    } else if (*at == ',' || *at == ' ') {
      ++at;
    } else {
      char* end = nullptr;
      // strtod reads a sign and exponent form as part of the number, so "-1.5e21" is one value; if
      // it consumes nothing, the whole result is empty, so any unexpected character makes a size
      // check fail.
      numbers.push_back(std::strtod(at, &end));
      if (end == at) return {};
      at = end;
    }
  }
  return numbers;
}

// A laid-out bundled map in the view a freshly opened map gets.
struct Shown {
  // The fields are filled by `show` in declaration order: data is loaded, root is laid out from
  // it, scene is built from root, and box frames the data's extents.
  DataSet data;
  const FlowNode* root = nullptr;
  Scene scene;
  ViewBox box;
};
void show(Shown& shown, const char* file, int width, int height, SceneOptions options = {}) {
  // load returns nothing that converts to true when the file loads without error, which is why
  // success is asserted as false.
  ASSERT_FALSE(shown.data.load(std::string(FLOWMAP_EXAMPLES_DIR) + "/" + file));
  shown.root = layoutDataSet(shown.data);
  shown.scene = buildScene(shown.root, options);
  ViewState view;
  view.viewWidth = width;
  view.viewHeight = height;
  // The box is centred on the data's corners for a view of the given pixel size; tests build their
  // PixelMap from this box with the same width and height.
  shown.box = centreOnExtents(view, shown.data.minCorner(), shown.data.maxCorner());
}

TEST(SvgTest, EveryLayerIsANamedGroupThatEditorsOpenAsALayer) {
  Shown shown;
  SceneOptions options;
  options.showBoundingBoxes = true;
  show(shown, "us_states_from_CA.flm", 640, 480, options);
  const PixelMap map(shown.box, 640, 480);
  // Every label gets the same extents of 60 by 13 pixels, so placement depends only on the anchors
  // and their importance, not on a font.
  const std::vector<LabelExtents> extents(shown.scene.labels.size(), LabelExtents{0, -4, 60, 13});
  const auto placed = placeLabels(shown.scene, extents,
                                  labelImportance(shown.scene, shown.data.destinations()), map);
  const Legend legend = buildLegend(shown.scene, shown.root->flow, options, map, nullptr);
  BasemapLayer basemap;
  basemap.borders.push_back({{-120, 30}, {-100, 40}});
  std::string svg;
  // Writes both overlays and a basemap holding one border line, so that every optional layer
  // appears.
  writeSvg(svg, shown.scene, shown.box, 640, 480, Overlays{&placed, &legend}, &basemap);
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  // From the bottom up, as editors list them from the top down.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"basemap", "Basemap"}, {"boxes", "Boxes"},     {"hairlines", "Hairlines"},
      {"strokes", "Strokes"}, {"leaders", "Leaders"}, {"labels", "Labels"},
      {"legend", "Legend"}};
  // The expected list runs bottom to top because later SVG elements draw over earlier ones.
  const std::vector<xmlNode*> groups = layers(doc.root());
  ASSERT_EQ(groups.size(), expected.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(attribute(groups[i], "id"), expected[i].first);
    EXPECT_EQ(inkscapeAttribute(groups[i], "groupmode"), "layer") << expected[i].first;
    EXPECT_EQ(inkscapeAttribute(groups[i], "label"), expected[i].second);
  }

  // Without overlays and basemap there is no such layer.
  std::string plain;
  // The scene still has bounding boxes because it was built with showBoundingBoxes, so "boxes"
  // stays; basemap, leaders and legend appear only when their inputs are passed.
  writeSvg(plain, shown.scene, shown.box, 640, 480);
  const Document plainDoc(plain);
  std::vector<std::string> ids;
  for (xmlNode* group : layers(plainDoc.root())) ids.push_back(attribute(group, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"boxes", "hairlines", "strokes", "labels"}));
}

TEST(SvgTest, EveryStrokeIsOneCubicPathOnItsCurveWithItsWidthAndFlow) {
  Shown shown;
  show(shown, "us_states_from_CA.flm", 1280, 960);
  std::string svg;
  writeSvg(svg, shown.scene, shown.box, 1280, 960);
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  const std::vector<xmlNode*> groups = layers(doc.root());
  xmlNode* strokes = nullptr;
  for (xmlNode* group : groups) {
    if (attribute(group, "id") == "strokes") strokes = group;
  }
  ASSERT_NE(strokes, nullptr);
  // Fill, cap and colour are set once on the group and inherited by every path in it.
  EXPECT_EQ(attribute(strokes, "fill"), "none");
  EXPECT_EQ(attribute(strokes, "stroke-linecap"), "butt");
  EXPECT_EQ(attribute(strokes, "stroke"), "rgb(230,26,26)");
  const std::vector<xmlNode*> paths = elementsIn(doc.root(), "strokes", "path");
  ASSERT_EQ(paths.size(), shown.scene.strokes.size());

  // The view box's units per pixel: the path is exact to a hundredth of a pixel.
  const PixelMap map(shown.box, 1280, 960);
  // One hundredth of a pixel expressed in view box units on each axis, used as the absolute
  // tolerance.
  const double slackX = map.unitsPerPixelX() / 100.0, slackY = map.unitsPerPixelY() / 100.0;
  // In drawing order.
  std::vector<std::uint32_t> drawn;
  // Paths are written in drawing order, not in the order of scene.strokes, so path i is matched
  // with strokes[drawn[i]].
  for (const Scene::Item& item : shown.scene.order) {
    if (item.type == Scene::Item::Type::Stroke) drawn.push_back(item.index);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Stroke& stroke = shown.scene.strokes[drawn[i]];
    SCOPED_TRACE(i);
    std::string commands;
    const std::vector<double> n = pathNumbers(attribute(paths[i], "d"), commands);
    ASSERT_EQ(commands, "MC");
    // One M and one C give 8 numbers: start x and y, two control points, then end x and y.
    ASSERT_EQ(n.size(), 8u);
    // The cubic curve at t against the cardinal spline the ribbon is drawn along (y flipped).
    for (int k = 0; k <= 8; ++k) {
      // Nine samples, t = 0, 0.125, ..., 1, evaluated with the Bernstein weights of a cubic.
      const double t = k / 8.0, u = 1.0 - t;
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      const double x = w0 * n[0] + w1 * n[2] + w2 * n[4] + w3 * n[6];
      // The SVG y coordinate is negated to compare it with scene coordinates, whose y axis points
      // the other way.
      const double y = -(w0 * n[1] + w1 * n[3] + w2 * n[5] + w3 * n[7]);
      const Vec2 curve = evaluateSpline(static_cast<float>(t), stroke.points);
      const double cx = static_cast<double>(curve.x), cy = static_cast<double>(curve.y);
      // The added relative term of 1e-5 allows for float precision in the spline coordinates when
      // they are large.
      EXPECT_NEAR(x, cx, slackX + 1e-5 * std::fabs(cx)) << "t = " << t;
      EXPECT_NEAR(y, cy, slackY + 1e-5 * std::fabs(cy)) << "t = " << t;
    }
    // The width is compared as a magnitude, within a hundredth of a pixel on the x axis.
    EXPECT_NEAR(std::stod(attribute(paths[i], "stroke-width")),
                std::fabs(static_cast<double>(stroke.width)), slackX);
    EXPECT_FLOAT_EQ(std::stof(attribute(paths[i], "data-flow")), stroke.flow);
  }
}

// "rgb(r,g,b)" of a colour, as the writer rounds it.
std::string rgb(const std::array<float, 3>& c) {
  // Each channel is scaled to 0..255 and rounded to the nearest integer; for example, 0.5 gives
  // 127.5 and rounds to 128.
  const auto channel = [](float v) { return std::to_string(std::lround(v * 255.0f)); };
  return "rgb(" + channel(c[0]) + "," + channel(c[1]) + "," + channel(c[2]) + ")";
}

TEST(SvgTest, ColouredByFlowEveryStrokeAndHairlineHasItsColourAndTheLegendItsRamp) {
  Shown shown;
  SceneOptions options;
  options.colourByFlow = true;
  show(shown, "us_states_from_CA.flm", 1280, 960, options);
  const Legend legend =
      buildLegend(shown.scene, shown.root->flow, options, PixelMap(shown.box, 1280, 960), nullptr);
  std::string svg;
  // Only the legend overlay is passed; with no placements, labels are drawn at their own spots.
  writeSvg(svg, shown.scene, shown.box, 1280, 960, Overlays{nullptr, &legend});
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  std::vector<std::uint32_t> drawn;
  for (const Scene::Item& item : shown.scene.order) {
    if (item.type == Scene::Item::Type::Stroke) drawn.push_back(item.index);
  }
  const auto paths = elementsIn(doc.root(), "strokes", "path");
  ASSERT_EQ(paths.size(), drawn.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    EXPECT_EQ(attribute(paths[k], "stroke"), rgb(shown.scene.strokeColors[drawn[k]])) << k;
  }
  // The hairlines in runs of one colour, each run one path of as many pieces as strokes.
  std::size_t k = 0;
  // Consecutive strokes of one colour share a single hairline path, so k runs on across paths in
  // drawing order, and each "MC" pair in a path is one stroke.
  for (xmlNode* path : elementsIn(doc.root(), "hairlines", "path")) {
    std::string commands;
    pathNumbers(attribute(path, "d"), commands);
    for (std::size_t piece = 0; piece < commands.size() / 2; ++piece, ++k) {
      ASSERT_LT(k, drawn.size());
      EXPECT_EQ(attribute(path, "stroke"), rgb(shown.scene.strokeColors[drawn[k]])) << k;
    }
  }
  // The pieces across all hairline paths must add up to exactly one per stroke.
  EXPECT_EQ(k, drawn.size());
  // The legend's bar is filled with a gradient through the ramp, light at the top.
  const auto stops = elementsIn(doc.root(), "legend", "stop");
  // One gradient stop per ramp stop, the first and last carrying the ramp's end colours.
  ASSERT_EQ(stops.size(), rampStops().size());
  EXPECT_EQ(attribute(stops.front(), "stop-color"), rgb(rampColour(0)));
  EXPECT_EQ(attribute(stops.back(), "stop-color"), rgb(rampColour(1)));
  EXPECT_EQ(attribute(stops.back(), "offset"), "1");
  bool filled = false;
  for (xmlNode* rect : elementsIn(doc.root(), "legend", "rect")) {
    // The bar counts as filled if any legend rect references the gradient by its id.
    filled = filled || attribute(rect, "fill") == "url(#flow-ramp)";
  }
  EXPECT_TRUE(filled);
}

TEST(SvgTest, LabelsAreTextAtTheirPensNamedAndEscaped) {
  Scene scene;
  // A single stroke of four spline points and width 0.8, drawn before the labels.
  scene.strokes.push_back({{{{-2, -0.5f}, {0, 0}, {4, 1}, {8, 3}}}, 0.8f});
  scene.order.push_back({Scene::Item::Type::Stroke, 0});
  for (const char* text : {"A & B <x> \"q\"", "Caf\xe9", "Ok\x01"}) {
    scene.order.push_back(
        {Scene::Item::Type::Label, static_cast<std::uint32_t>(scene.labels.size())});
    // Each label is anchored at (3, -7) with a size of 18, which the labels group carries as its
    // font-size.
    scene.labels.push_back({text, 3, -7, 18});
  }
  // The box is read as left -10, right 10, top 5, bottom -5, giving a view box 20 units wide and
  // 10 high.
  const ViewBox box{-10, 10, 5, -5};
  std::string svg;
  writeSvg(svg, scene, box, 400, 100);
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed()) << svg;
  // viewBox: left, -top, width, height.
  EXPECT_EQ(attribute(doc.root(), "viewBox"), "-10 -5 20 10");
  const std::vector<xmlNode*> texts = elementsIn(doc.root(), "labels", "text");
  ASSERT_EQ(texts.size(), 3u);
  const char* const expected[] = {"A & B <x> \"q\"", "Caf\xc3\xa9", "Ok"};
  // The anchor (3, -7) is pixel (260, 120) of a 400 x 100 picture of that box: text in picture
  // pixels keeps its proportions whatever the box's scales.
  int penX = 0, penY = 0;
  // x: (3 - -10) / 20 * 400 = 260; y: (5 - -7) / 10 * 100 = 120.
  ownPen(PixelMap(box, 400, 100), scene.labels[0], penX, penY);
  EXPECT_EQ(penX, 260);
  EXPECT_EQ(penY, 120);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(content(texts[i]), expected[i]);  // a lone Latin-1 byte as its character
    EXPECT_EQ(attribute(texts[i], "data-name"), expected[i]);
    // All three labels share the anchor, so they share the pen too.
    EXPECT_EQ(attribute(texts[i], "x"), std::to_string(penX));
    EXPECT_EQ(attribute(texts[i], "y"), std::to_string(penY));
  }
  // The group takes pixels to the box's units: 20 units over 400 pixels, 10 over 100.
  const std::vector<xmlNode*> groups = layers(doc.root());
  // The scales are 20 / 400 = 0.05 and 10 / 100 = 0.1; the offsets are the left edge -10 and the
  // negated top -5.
  EXPECT_EQ(attribute(groups.back(), "transform"), "matrix(0.05 0 0 0.1 -10 -5)");
  EXPECT_EQ(attribute(groups.back(), "font-size"), "18");
  // Without halos the group sets neither a stroke nor a paint order.
  EXPECT_EQ(attribute(groups.back(), "paint-order"), "");
  EXPECT_EQ(attribute(groups.back(), "stroke"), "");

  // With halos, each glyph's outline is stroked in white 1.5 pixels either side of its edge,
  // under its fill.
  scene.labelHalos = true;
  svg.clear();
  writeSvg(svg, scene, box, 400, 100);
  const Document halos(svg);
  ASSERT_TRUE(halos.wellFormed()) << svg;
  xmlNode* labels = layers(halos.root()).back();
  EXPECT_EQ(attribute(labels, "id"), "labels");
  EXPECT_EQ(attribute(labels, "fill"), "black");
  EXPECT_EQ(attribute(labels, "stroke"), "white");
  // A width of 3 is 1.5 pixels on each side of the outline; paint-order "stroke" draws this stroke
  // under the fill.
  EXPECT_EQ(std::stod(attribute(labels, "stroke-width")), 3.0);
  EXPECT_EQ(attribute(labels, "stroke-linejoin"), "round");
  EXPECT_EQ(attribute(labels, "paint-order"), "stroke");
}

TEST(SvgTest, LabelsOfACityInDegreesStandAtTheirOwnPlaces) {
  // Five places in one city, a few hundredths of a degree apart: each label starts at its own
  // place, where the view and the PNG draw it, not at a whole degree they all share.
  DataSet data;
  // loadFromText reports no error on success; the first line has no value, and the other five have
  // values 5 down to 1.
  ASSERT_FALSE(
      data.loadFromText("Sol, -3.7038, 40.4168\nRetiro, -3.6883, 40.4153, 5\n"
                        "Chamartin, -3.6827, 40.4722, 4\nUsera, -3.7067, 40.3834, 3\n"
                        "Moncloa, -3.7197, 40.4352, 2\nVallecas, -3.6216, 40.3943, 1\n",
                        "madrid.flm"));
  const FlowNode* root = layoutDataSet(data);
  const Scene scene = buildScene(root, SceneOptions{});
  ViewState view;
  view.viewWidth = 640;
  view.viewHeight = 480;
  // The view is framed on this small extent, so a few hundredths of a degree span many pixels.
  const ViewBox box = centreOnExtents(view, data.minCorner(), data.maxCorner());
  const PixelMap map(box, 640, 480);
  std::string svg;
  writeSvg(svg, scene, box, 640, 480);
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  const auto texts = elementsIn(doc.root(), "labels", "text");
  ASSERT_EQ(texts.size(), 6u);
  std::size_t k = 0;
  // Texts appear in the order of the label items in scene.order, so k counts only those items.
  for (const Scene::Item& item : scene.order) {
    if (item.type != Scene::Item::Type::Label) continue;
    const FlowNode* node = scene.labels[item.index].node;
    SCOPED_TRACE(node->name);
    ASSERT_EQ(content(texts[k]), node->name);
    // The pen is the pixel corner nearest the place.
    EXPECT_NEAR(std::stod(attribute(texts[k], "x")),
                map.pictureX(static_cast<double>(node->position.x)), 0.5);
    // A tolerance of half a pixel allows for the pen being rounded to a whole pixel.
    EXPECT_NEAR(std::stod(attribute(texts[k], "y")),
                map.pictureY(static_cast<double>(node->position.y)), 0.5);
    ++k;
  }
}

TEST(SvgTest, HairlinesLieUnderTheStrokesOnePixelWideOnBothAxes) {
  Shown shown;
  show(shown, "us_states_from_CA.flm", 640, 480);
  std::string svg;
  writeSvg(svg, shown.scene, shown.box, 640, 480);
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  // Any hairline path leads to the group; all paths are assumed to share one parent.
  const auto hairlines = elementsIn(doc.root(), "hairlines", "path");
  ASSERT_FALSE(hairlines.empty());
  // Right under the strokes, which lie over them.
  xmlNode* group = hairlines[0]->parent;
  // xmlNextElementSibling skips text nodes, so whitespace between the groups does not matter.
  ASSERT_NE(xmlNextElementSibling(group), nullptr);
  EXPECT_EQ(attribute(xmlNextElementSibling(group), "id"), "strokes");
  // Points in pixels, and a transform that takes a pixel to the view box's units on each axis.
  double a = 0, d = 0, e = 0, f = 0;
  // Only the scale and translation terms are read; the format requires the skew terms to be
  // written exactly as 0.
  ASSERT_EQ(std::sscanf(attribute(group, "transform").c_str(), "matrix(%lf 0 0 %lf %lf %lf)", &a,
                        &d, &e, &f),
            4);
  // Units per pixel horizontally: the box width over 640 pixels.
  EXPECT_NEAR(a, static_cast<double>(shown.box.right - shown.box.left) / 640.0, 1e-6);
  EXPECT_NEAR(d, static_cast<double>(shown.box.top - shown.box.bottom) / 480.0, 1e-6);
  // One cubic piece per stroke, in drawing order: each starts where its stroke does and ends
  // at its place, to the tenth of a pixel.
  std::string commands;
  std::vector<double> n;
  // Numbers from all runs are joined in order, so each stroke's eight numbers start at a multiple
  // of 8.
  for (xmlNode* path : hairlines) {
    std::string pieceCommands;
    const std::vector<double> pieceNumbers = pathNumbers(attribute(path, "d"), pieceCommands);
    commands += pieceCommands;
    n.insert(n.end(), pieceNumbers.begin(), pieceNumbers.end());
  }
  ASSERT_EQ(n.size(), 8 * shown.scene.strokes.size());
  std::string expected;
  for (std::size_t i = 0; i < shown.scene.strokes.size(); ++i) expected += "MC";
  EXPECT_EQ(commands, expected);
  std::size_t k = 0;
  for (const Scene::Item& item : shown.scene.order) {
    if (item.type != Scene::Item::Type::Stroke) continue;
    const Stroke& stroke = shown.scene.strokes[item.index];
    // The path's start, mapped back through the transform, is the stroke's second spline point;
    // its end, numbers 6 and 7, is the third. Both are tested against the negated y.
    EXPECT_NEAR(a * n[k] + e, static_cast<double>(stroke.points[1].x), a / 20);
    EXPECT_NEAR(d * n[k + 1] + f, -static_cast<double>(stroke.points[1].y), d / 20);
    EXPECT_NEAR(a * n[k + 6] + e, static_cast<double>(stroke.points[2].x), a / 20);
    EXPECT_NEAR(d * n[k + 7] + f, -static_cast<double>(stroke.points[2].y), d / 20);
    k += 8;
  }
  // One unit in the group's pixel space, which the transform scales, so the hairline is one
  // picture pixel wide on each axis.
  EXPECT_EQ(attribute(group, "stroke-width"), "1");
}

TEST(SvgTest, CoordinatesFarOutsideThePictureAreWrittenAsNumbers) {
  // Picture coordinates of 1e21 pixels and beyond have more digits than a fixed-point text has
  // room for; so have view box units beyond 1e15.
  Scene scene;
  // At 20 pixels per unit on x, an end at 2e20 units lies at about 4e21 pixels, and 3e30 units of
  // y is far beyond 1e15.
  scene.strokes.push_back({{{{-1e20f, 0}, {0, 0}, {1e20f, 3e30f}, {2e20f, 3e30f}}}, 0.5f, 1});
  scene.order.push_back({Scene::Item::Type::Stroke, 0});
  std::string svg;
  writeSvg(svg, scene, {-10, 10, 5, -5}, 400, 100);
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  for (const char* layer : {"hairlines", "strokes"}) {
    SCOPED_TRACE(layer);
    const auto paths = elementsIn(doc.root(), layer, "path");
    ASSERT_EQ(paths.size(), 1u);
    std::string commands;
    const std::vector<double> n = pathNumbers(attribute(paths[0], "d"), commands);
    EXPECT_EQ(commands, "MC");
    ASSERT_EQ(n.size(), 8u);
    // The end x must survive as a large number in exponent form rather than be clipped or lost; a
    // count of 8 confirms that every number parsed.
    EXPECT_GT(std::fabs(n[6]), 1e18);
  }
}

TEST(SvgTest, PlacedLabelsLeadersAndTheLegend) {
  Shown shown;
  show(shown, "us_states_from_CA.flm", 640, 480);
  const PixelMap map(shown.box, 640, 480);
  const std::vector<LabelExtents> extents(shown.scene.labels.size(), LabelExtents{0, -4, 60, 13});
  auto placed = placeLabels(shown.scene, extents,
                            labelImportance(shown.scene, shown.data.destinations()), map);
  const Legend legend = buildLegend(shown.scene, shown.root->flow, SceneOptions{}, map, nullptr);
  // The writer draws the leaders it is given; one made up for a shown label.
  const auto withLeader =
      std::find_if(placed.begin(), placed.end(), [](const PlacedLabel& p) { return p.shown; });
  ASSERT_NE(withLeader, placed.end());
  withLeader->spot = LabelSpot::Leader;
  withLeader->leader = LeaderLine{100.25f, 200.5f, 130.0f, 170.0f};
  std::vector<std::size_t> shownLabels, leaders;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].shown) shownLabels.push_back(i);
    if (placed[i].leader) leaders.push_back(i);
  }
  // At least one label must be hidden, so the count check below proves that hidden labels are left
  // out.
  ASSERT_LT(shownLabels.size(), placed.size()) << "the example has labels without room";
  std::string svg;
  writeSvg(svg, shown.scene, shown.box, 640, 480, Overlays{&placed, &legend});
  const Document doc(svg);
  ASSERT_TRUE(doc.wellFormed());
  const auto texts = elementsIn(doc.root(), "labels", "text");
  ASSERT_EQ(texts.size(), shownLabels.size());
  for (std::size_t k = 0; k < shownLabels.size(); ++k) {
    const PlacedLabel& p = placed[shownLabels[k]];
    // Text k corresponds to the k-th shown label, in label index order.
    EXPECT_EQ(content(texts[k]), shown.scene.labels[shownLabels[k]].text);
    // At its pen, in picture pixels.
    EXPECT_EQ(attribute(texts[k], "x"), std::to_string(p.penX));
    EXPECT_EQ(attribute(texts[k], "y"), std::to_string(p.penY));
  }
  const auto lines = elementsIn(doc.root(), "leaders", "path");
  ASSERT_EQ(lines.size(), leaders.size());
  for (std::size_t k = 0; k < leaders.size(); ++k) {
    const LeaderLine& l = *placed[leaders[k]].leader;
    std::string commands;
    const std::vector<double> n = pathNumbers(attribute(lines[k], "d"), commands);
    EXPECT_EQ(commands, "ML");
    ASSERT_EQ(n.size(), 4u);
    // A tolerance of 0.005 means the writer keeps two decimals; the made-up ends 100.25 and 200.5
    // need exactly that.
    EXPECT_NEAR(n[0], static_cast<double>(l.x0), 0.005);
    EXPECT_NEAR(n[1], static_cast<double>(l.y0), 0.005);
    EXPECT_NEAR(n[2], static_cast<double>(l.x1), 0.005);
    EXPECT_NEAR(n[3], static_cast<double>(l.y1), 0.005);
  }
  const auto values = elementsIn(doc.root(), "legend", "text");
  // One text per legend entry, the last carrying the last entry's text.
  ASSERT_EQ(values.size(), legend.entries.size());
  EXPECT_EQ(content(values.back()), legend.entries.back().text);
  // One rect per entry plus one more rect.
  EXPECT_EQ(elementsIn(doc.root(), "legend", "rect").size(), legend.entries.size() + 1);
}

}  // namespace
}  // namespace flowmap
