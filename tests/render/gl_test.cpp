// The display-list backend in a headless EGL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>

#include "export/png_writer.h"
#include "reference_labels.h"
#include "render/offscreen.h"
#include "render/scene_renderer.h"
#include "scene/flow_colour.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/open_map.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "tests/render/render_test_support.h"
#include "tree/node_arena.h"

namespace flowmap {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const Image& image, double px, double py) {
  const int x = static_cast<int>(px);
  const int y = static_cast<int>(py);
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// The darkest pixel in a rectangle (top-left origin): where the text is.
Rgba darkest(const Image& image, int x0, int y0, int x1, int y1) {
  Rgba best{255, 255, 255, 255};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgba p = pixel(image, x, y);
      if (p.r + p.g + p.b < best.r + best.g + best.b) best = p;
    }
  }
  return best;
}

// The plain way to draw a label, one pixel rectangle per glyph at its own raster position:
// what a composed label must show.
void drawLabelGlyphByGlyph(LabelFont& font, const std::string& text, int x, int y, int size) {
  beginLabel(x, y);
  drawGlyphsOneByOne(font.face().layout(text, size));
  endLabel();
}

bool isRed(const Rgba& p) {
  return p.r > 180 && p.g < 80 && p.b < 80;
}
bool isPaper(const Rgba& p) {
  return p.r == 255 && p.g == 255 && p.b == 255;
}

Scene oneLabel(std::string text, float x, float y) {
  Scene scene;
  scene.labels.push_back({std::move(text), x, y, 18});
  scene.order.push_back({Scene::Item::Type::Label, 0});
  return scene;
}

TEST(GlSceneTest, LabelsReplayBlackAtTheirAnchorWhateverTheStateAtReplay) {
  std::string error;
  const auto context = OffscreenContext::create(200, 100, error);
  ASSERT_TRUE(context) << error;
  const auto font = LabelFont::createFont();
  if (!font) GTEST_SKIP() << "no font on this machine";
  initializeGLState();
  context->setProjection({0, 200, 100, 0});  // one unit per pixel

  // A label from the atlas must show what drawing glyph by glyph shows.
  std::vector<Image> images;
  for (const bool atlas : {false, true}) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    if (atlas) {
      drawScene(oneLabel("Hamburg", 20, 40), font.get());
    } else {
      glColor3f(0.0f, 0.0f, 0.0f);
      drawLabelGlyphByGlyph(*font, "Hamburg", 20, 40, 18);
    }
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Replay under state that would spoil naive text: green colour, no blending.
    font->prepareReplay();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 1, 0);
    glDisable(GL_BLEND);
    glCallList(list);
    glCallList(list);  // a second replay draws the same, not shifted along
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    images.push_back(context->readPixels());
    glDeleteLists(list, 1);
    glEnable(GL_BLEND);
  }
  ASSERT_EQ(images[0].rgba, images[1].rgba);
  const Image& image = images[1];

  // Text sits right of the anchor and above its baseline (y = 40 up is row 60 down).
  const Rgba ink = darkest(image, 20, 40, 120, 61);
  EXPECT_LT(ink.r, 40);
  EXPECT_EQ(ink.r, ink.g);
  EXPECT_EQ(ink.g, ink.b);
  // Nothing left of the anchor, below the descenders or past the text.
  EXPECT_EQ(darkest(image, 0, 0, 18, 100).r, 255);
  EXPECT_EQ(darkest(image, 0, 70, 200, 100).r, 255);
  EXPECT_EQ(darkest(image, 130, 0, 200, 100).r, 255);
  // Antialiased: some pixels lie between paper and ink.
  int grey = 0;
  for (int y = 40; y < 61; ++y) {
    for (int x = 20; x < 120; ++x) grey += pixel(image, x, y).r > 40 && pixel(image, x, y).r < 215;
  }
  EXPECT_GT(grey, 10);
  font->release();
}

TEST(GlSceneTest, ComposedLabelsMatchGlyphByGlyphDrawingOnKernedAndAccentedText) {
  std::string error;
  const auto context = OffscreenContext::create(400, 60, error);
  ASSERT_TRUE(context) << error;
  const auto font = LabelFont::createFont();
  if (!font) GTEST_SKIP() << "no font on this machine";
  initializeGLState();
  context->setProjection({0, 400, 60, 0});
  const std::string text = "AVATAR Tj\xc3\xa4le ffi W.Y. \xe9t\xe9";  // kerning, UTF-8, Latin-1
  std::vector<Image> images;
  for (const bool composed : {false, true}) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0.0f, 0.0f, 0.0f);
    if (composed) {
      reference::drawLabel(font->face(), text, 7, 20, 18);
    } else {
      drawLabelGlyphByGlyph(*font, text, 7, 20, 18);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    images.push_back(context->readPixels());
  }
  int inked = 0;
  for (std::size_t i = 0; i < images[0].rgba.size(); ++i) {
    // Where two glyphs overlap the one-step blend may round one unit the other way.
    EXPECT_LE(std::abs(images[0].rgba[i] - images[1].rgba[i]), 1) << "byte " << i;
    inked += images[0].rgba[i] < 128;
  }
  EXPECT_GT(inked, 200);
}

TEST(GlSceneTest, WorkedExampleCompilesAndReplaysWithoutErrors) {
  NodeArena arena;
  const auto make = [&](const char* name, NodeKind kind, Vec2 p, float flow, int side) {
    FlowNode* n = arena.makeNode(name, flow, p, arena.makeBox(BoundingBox(p, 1.0f, 1.0f)), kind);
    n->side = side;
    return n;
  };
  FlowNode* s = make("S", NodeKind::Source, {0, 0}, 10, 0);
  FlowNode* c = make("", NodeKind::Cluster, {4, 1}, 8, 0);
  s->addChild(c);
  s->addChild(make("D", NodeKind::Destination, {-3, 2}, 2, 0));
  c->addChild(make("A", NodeKind::Destination, {8, 3}, 5, 0));
  c->addChild(make("B", NodeKind::Destination, {7, -2}, 3, 1));
  SceneOptions options;
  options.showBoundingBoxes = true;
  const Scene scene = buildScene(s, options);

  std::string error;
  RenderReport report;
  const auto image = renderOffscreen(scene, {-5, 11, 5, -5}, 320, 200, error, &report);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(report.compileError, static_cast<unsigned>(GL_NO_ERROR));
  EXPECT_EQ(report.replayError, static_cast<unsigned>(GL_NO_ERROR));
  // 20 pixels per unit across, 20 down: the stroke from S to C passes (2, 0.5).
  const Rgba stroke = pixel(*image, (2 + 5) * 20, (5 - 0.5) * 20);
  EXPECT_GT(stroke.r, 200);
  EXPECT_LT(stroke.g, 60);
  // The box of C (blue, 10% over white) away from any stroke: (3.2, 1.9).
  const Rgba box = pixel(*image, (3.2 + 5) * 20, (5 - 1.9) * 20);
  EXPECT_LT(box.r, 250);
  EXPECT_GT(box.b, box.r);
  // A corner far from everything stays white.
  const Rgba paper = pixel(*image, 315, 195);
  EXPECT_EQ(paper.r + paper.g + paper.b, 3 * 255);
}

TEST(GlHairlineTest, StrokesThinnerThanAPixelStayContinuousLines) {
  // A fiftieth of a pixel wide, 180 pixels long, diagonal.
  Scene scene;
  scene.strokes.push_back({{{{0, 0}, {10, 10}, {190, 70}, {200, 80}}}, 0.02f, 1});
  scene.order.push_back({Scene::Item::Type::Stroke, 0});
  std::string error;
  const auto image = renderOffscreen(scene, {0, 200, 100, 0}, 200, 100, error);
  ASSERT_TRUE(image) << error;
  // Every column along the stroke has a pixel of the full stroke red.
  for (int x = 12; x < 188; ++x) {
    bool red = false;
    for (int y = 0; y < 100; ++y) red = red || isRed(pixel(*image, x, y));
    EXPECT_TRUE(red) << "column " << x;
  }
}

TEST(GlHairlineTest, TheHairlineChangesOnlyThePixelsItCovers) {
  const ExportView v = exportView("us_states_from_CA.flm", 640, 480);
  const Scene& scene = v.opened.scene;
  std::string error;
  const auto context = OffscreenContext::create(640, 480, error);
  ASSERT_TRUE(context) << error;
  SceneRenderer renderer;
  renderer.initialize();
  context->setProjection(v.box);
  Scene strokesOnly = scene;
  strokesOnly.labels.clear();
  std::erase_if(strokesOnly.order,
                [](const Scene::Item& item) { return item.type == Scene::Item::Type::Label; });
  // The strokes three ways: hairlines then ribbons, ribbons alone, hairlines alone.
  const auto draw = [&](bool hairlines, bool ribbons) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (hairlines) drawHairlines(strokesOnly);
    if (ribbons) {
      for (const Stroke& stroke : strokesOnly.strokes) drawFlowStroke(stroke);
    }
    return context->readPixels();
  };
  const Image both = draw(true, true);
  const Image ribbons = draw(false, true);
  const Image hairlines = draw(true, false);
  renderer.compile(strokesOnly);
  glClear(GL_COLOR_BUFFER_BIT);
  renderer.replay();
  EXPECT_EQ(context->readPixels().rgba, both.rgba) << "the renderer draws hairlines, then ribbons";
  renderer.release();

  std::size_t changed = 0, covered = 0;
  for (std::size_t i = 0; i < both.rgba.size(); i += 4) {
    const bool differs =
        !std::equal(both.rgba.begin() + i, both.rgba.begin() + i + 4, ribbons.rgba.begin() + i);
    const bool hairline = hairlines.rgba[i + 1] != 255;
    changed += differs;
    covered += hairline;
    EXPECT_FALSE(differs && !hairline) << "pixel " << i / 4 << " changed off the hairline";
  }
  // Thin strokes gained pixels; most of the hairline lies under ribbons that hide it.
  EXPECT_GT(changed, 300u);
  EXPECT_LT(changed, covered);
}

TEST(GlHairlineTest, RefugeeAndFlightMapsShowThousandsOfRedPixels) {
  for (const char* file : {"world_refugees_from_SOM_2009.flm", "us_flights_from_ATL.flm"}) {
    SCOPED_TRACE(file);
    const ExportView v = exportView(file, 1280, 960);
    std::string error;
    const auto image = renderOffscreen(v.opened.scene, v.box, 1280, 960, error);
    ASSERT_TRUE(image) << error;
    int red = 0;
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
      red += isRed({image->rgba[i], image->rgba[i + 1], image->rgba[i + 2], 255});
    }
    EXPECT_GT(red, 1000);  // a few dozen before the hairlines
  }
}

TEST(GlOverlayTest, PlacedLabelsAreDrawnExactlyWherePlaced) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  // The flight map's names alone, so every inked pixel belongs to one, crowded at random
  // anchors in a view of one unit per pixel; and one label just right of the picture, whose
  // anchor is outside the view but which has room on its left.
  const ExportView flights = exportView("us_flights_from_ATL.flm", 640, 480);
  const ViewBox box{0, 640, 480, 0};
  const PixelMap map(box, 640, 480);
  Scene labels;
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> across(-20, 640), down(0, 500);
  // Empty labels outside the picture take the leading ranks, whose labels keep clear of the
  // room round each other's places: these labels stand at the first free spot.
  for (std::size_t i = 0; i < leaderLabels; ++i) labels.labels.push_back({"", -100, -100, 18});
  for (const Label& label : flights.opened.scene.labels) {
    labels.labels.push_back(
        {label.text, static_cast<float>(across(rng)), static_cast<float>(down(rng)), 18});
  }
  labels.labels.push_back({"Edge", 642, 440, 18});
  const std::vector<LabelExtents> extents = measureLabels(labels, *face);
  std::vector<std::uint32_t> importance(labels.labels.size());
  std::iota(importance.begin(), importance.end(), 0u);
  // Edge first after them.
  std::rotate(importance.begin() + leaderLabels, importance.end() - 1, importance.end());
  const auto placed = placeLabels(labels, extents, importance, map);
  ASSERT_TRUE(placed.back().shown);
  EXPECT_EQ(placed.back().spot, LabelSpot::Left);
  std::string error;
  const auto image =
      renderOffscreen(labels, box, 640, 480, error, nullptr, Overlays{&placed, nullptr});
  ASSERT_TRUE(image) << error;

  std::vector<int> owner(640 * 480, -1);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!placed[i].shown) continue;
    const PixelBox& b = placed[i].box;
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x) owner[static_cast<std::size_t>(y) * 640 + x] = int(i);
    }
  }
  // Leaders, with a pixel either side for how OpenGL rasterises a line.
  constexpr int kLeader = -2;
  std::vector<bool> nearLeader(640 * 480, false);
  for (const PlacedLabel& p : placed) {
    if (!p.shown || !p.leader) continue;
    forEachLeaderPixel(*p.leader, [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= 640 || ny >= 480) continue;
          const std::size_t at = static_cast<std::size_t>(ny) * 640 + nx;
          nearLeader[at] = true;
          if (owner[at] < 0) owner[at] = kLeader;
        }
      }
      return true;
    });
  }
  // No ink lies outside the shown labels' boxes and their leaders.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_TRUE(isPaper(pixel(*image, x, y)) ||
                  owner[static_cast<std::size_t>(y) * 640 + x] != -1)
          << "ink outside every shown label at " << x << ", " << y;
    }
  }
  // Inside each box, ink exactly where the label's composed glyphs have coverage.
  int shown = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!placed[i].shown || extents[i].empty()) continue;
    ++shown;
    SCOPED_TRACE(labels.labels[i].text);
    const auto glyphs = face->layout(labels.labels[i].text, 18);
    const auto composed = FontFace::compose(glyphs, 4096);
    ASSERT_TRUE(composed);
    const PixelBox& b = placed[i].box;
    ASSERT_EQ(composed->width, b.x1 - b.x0);
    ASSERT_EQ(composed->height, b.y1 - b.y0);
    int wrong = 0;
    for (int row = 0; row < composed->height; ++row) {
      for (int col = 0; col < composed->width; ++col) {
        const bool covered = composed->alpha[static_cast<std::size_t>(row) * composed->width + col];
        const int x = b.x0 + col, y = b.y1 - 1 - row;
        if (nearLeader[static_cast<std::size_t>(y) * 640 + x]) continue;
        wrong += covered == isPaper(pixel(*image, x, y));
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_GT(shown, 30);
  // Every spot was used.
  for (const LabelSpot spot : labelSpots) {
    EXPECT_TRUE(std::any_of(placed.begin(), placed.end(),
                            [&](const PlacedLabel& p) { return p.shown && p.spot == spot; }));
  }
}

TEST(GlOverlayTest, ALeaderIsAThinGreyLineFromThePlaceToItsLabel) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  // Places without names around (170, 100) take every spot of its label, which goes out to
  // the right along a leader on row 100 (one unit per pixel, y up).
  Scene scene;
  for (const auto& [x, y] : {std::array<float, 2>{180, 110}, {140, 105}, {150, 90}, {200, 88}}) {
    scene.labels.push_back({"", x, y, 18});
  }
  scene.labels.push_back({"Weir", 170, 100, 18});
  const ViewBox box{0, 400, 200, 0};
  const std::vector<LabelExtents> extents = measureLabels(scene, *face);
  const auto placed = placeLabels(scene, extents, {0, 1, 2, 3, 4}, PixelMap(box, 400, 200));
  ASSERT_TRUE(placed[4].leader);
  const LeaderLine& leader = *placed[4].leader;
  ASSERT_EQ(leader.y0, leader.y1) << "along a row";
  std::string error;
  const auto image = renderOffscreen(scene, box, 400, 200, error, nullptr, {&placed, nullptr});
  ASSERT_TRUE(image) << error;
  // On the pixel boundary at row 100: one of the rows beside it, in the full grey.
  const auto row = static_cast<int>(leader.y0);
  for (int x = static_cast<int>(leader.x0) + 1; x < static_cast<int>(leader.x1); ++x) {
    SCOPED_TRACE(x);
    int inked = 0;
    for (const int y : {row - 1, row}) {
      const Rgba ink = pixel(*image, x, y);
      if (isPaper(ink)) continue;
      ++inked;
      EXPECT_NEAR(ink.r, std::lround(leaderColor[0] * 255.0f), 2);
      EXPECT_EQ(ink.r, ink.g);
      EXPECT_EQ(ink.g, ink.b);
    }
    EXPECT_EQ(inked, 1) << "one pixel thick";
    EXPECT_TRUE(isPaper(pixel(*image, x, row - 2)));
    EXPECT_TRUE(isPaper(pixel(*image, x, row + 1)));
  }
  // And the label beyond its end.
  const PixelBox& b = placed[4].box;
  EXPECT_GT(b.x0, leader.x1);
  EXPECT_LT(darkest(*image, b.x0, b.y0, b.x1, b.y1).r, 60);
}

TEST(GlOverlayTest, TheLegendShowsItsSamplesAndValues) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const ExportView v = exportView("us_states_from_CA.flm", 640, 480);
  const Legend legend = buildLegend(v.opened.scene, v.opened.map->root->flow, SceneOptions{},
                                    PixelMap(v.box, 640, 480), face.get());
  ASSERT_GE(legend.entries.size(), 3u);
  Scene empty;
  std::string error;
  const auto image =
      renderOffscreen(empty, v.box, 640, 480, error, nullptr, Overlays{nullptr, &legend});
  ASSERT_TRUE(image) << error;
  for (const LegendEntry& e : legend.entries) {
    SCOPED_TRACE(e.text);
    EXPECT_TRUE(isRed(pixel(*image, (e.sampleX0 + e.sampleX1) / 2, e.sampleY0)));
    const PixelBox text = inkBox(measureLabel(*face, e.text, legend.textSize), e.penX, e.penY);
    EXPECT_LT(darkest(*image, text.x0, text.y0, text.x1, text.y1).r, 60);
  }
  // The panel is pale, and nothing is drawn outside it.
  const PixelBox& f = legend.frame;
  const Rgba inside = pixel(*image, f.x1 - 3, f.y0 + 3);
  EXPECT_GT(inside.r, 200);
  EXPECT_EQ(darkest(*image, f.x1 + 1, 0, 640, 480).r, 255);
  EXPECT_EQ(darkest(*image, 0, 0, 640, f.y0 - 1).r, 255);
}

// Within rounding to 8 bits and a blend at a stroke's edge: the colour drawn.
bool near(const Rgba& p, const std::array<float, 3>& colour, int slack) {
  const auto channel = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  return std::abs(p.r - channel(colour[0])) <= slack &&
         std::abs(p.g - channel(colour[1])) <= slack && std::abs(p.b - channel(colour[2])) <= slack;
}

TEST(GlColourTest, StrokesHairlinesAndTheLegendTakeTheRampsColours) {
  // S (100, 240) sends 100 to A (500, 240), a wide stroke, and 1 to B (300, 400), thinner
  // than a pixel: its hairline shows it. One unit per pixel.
  NodeArena arena;
  const auto node = [&](const char* name, NodeKind kind, Vec2 p, float flow) {
    return arena.makeNode(name, flow, p, arena.makeBox(BoundingBox(p, 1, 1)), kind);
  };
  FlowNode* s = node("S", NodeKind::Source, {100, 240}, 101);
  s->addChild(node("A", NodeKind::Destination, {500, 240}, 100));
  s->addChild(node("B", NodeKind::Destination, {300, 400}, 1));
  SceneOptions options;
  options.minSplineWidth = 0.2f;
  options.maxSplineWidth = 30.0f;
  options.colourByFlow = true;
  const Scene scene = buildScene(s, options);
  const ViewBox box{0, 640, 480, 0};
  const PixelMap map(box, 640, 480);
  const Legend legend = buildLegend(scene, 101, options, map, nullptr);
  ASSERT_TRUE(legend.ramp);
  std::string error;
  const auto image = renderOffscreen(scene, box, 640, 480, error, nullptr, {nullptr, &legend});
  ASSERT_TRUE(image) << error;

  // The wide stroke in the dark end, all across its middle.
  for (const int y : {230, 240, 250}) EXPECT_TRUE(near(pixel(*image, 300, y), rampColour(1), 2));
  // The thin one, along its hairline, in the light end: the pixel on the curve or one beside.
  for (const float t : {0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(t);
    const Vec2 at = evaluateSpline(t, scene.strokes[1].points);
    const double px = map.pictureX(static_cast<double>(at.x));
    const double py = map.pictureY(static_cast<double>(at.y));
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy) {
      for (int dx = -1; dx <= 1 && !found; ++dx) {
        found = near(pixel(*image, px + dx, py + dy), rampColour(0), 2);
      }
    }
    EXPECT_TRUE(found);
  }
  // The legend's samples take their values' colours; its bar runs from light to dark.
  for (const LegendEntry& e : legend.entries) {
    SCOPED_TRACE(e.text);
    const Rgba sample = pixel(*image, (e.sampleX0 + e.sampleX1) / 2, e.sampleY0);
    EXPECT_TRUE(near(sample, e.colour, 2));
  }
  const PixelBox& bar = legend.ramp->bar;
  const double middle = (bar.x0 + bar.x1) / 2.0;
  EXPECT_TRUE(near(pixel(*image, middle, bar.y0), rampColour(0), 8));
  EXPECT_TRUE(near(pixel(*image, middle, bar.y1 - 1), rampColour(1), 8));
  EXPECT_TRUE(near(pixel(*image, middle, (bar.y0 + bar.y1) / 2.0), rampColour(0.5), 8));
}

// The bundled map against a stored picture. A handful of pixels may differ by rasteriser
// rounding; a change in what is drawn moves many more.
class GoldenImageTest : public testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  // Pixels whose largest channel difference exceeds kChannelSlack count as different.
  static constexpr int kChannelSlack = 32;
  static constexpr std::size_t kAllowedPixels = 150;  // about 0.05% of the picture

  static Image render(const SceneOptions& options) {
    const OpenedMap opened =
        openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/us_states_from_CA.flm", options);
    EXPECT_FALSE(opened.error);
    const DataSet& data = opened.map->data;
    ViewState view;
    view.viewWidth = kWidth;
    view.viewHeight = kHeight;
    const ViewBox box = centreOnExtents(view, data.minCorner(), data.maxCorner());
    const Scene& scene = opened.scene;
    std::string error;
    RenderReport report;
    auto image = renderOffscreen(scene, box, kWidth, kHeight, error, &report);
    EXPECT_TRUE(image) << error;
    EXPECT_EQ(report.compileError, static_cast<unsigned>(GL_NO_ERROR));
    EXPECT_EQ(report.replayError, static_cast<unsigned>(GL_NO_ERROR));
    return image ? *image : Image{};
  }

  static std::size_t differingPixels(const Image& a, const Image& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
      int worst = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        worst = std::max(worst, std::abs(int{a.rgba[i + k]} - int{b.rgba[i + k]}));
      }
      count += worst > kChannelSlack;
    }
    return count;
  }
};

TEST_F(GoldenImageTest, BundledMapMatchesTheStoredPicture) {
  // The stored picture was made with the label font fontconfig gives for the family.
  const auto font = LabelFont::createFont();
  if (!font || std::filesystem::path(font->path()).filename() != FLOWMAP_GOLDEN_FONT) {
    GTEST_SKIP() << "the stored picture was made with " FLOWMAP_GOLDEN_FONT;
  }
  const std::string goldenPath = std::string(FLOWMAP_GOLDEN_DIR) + "/us_states_from_CA.png";
  const Image actual = render(SceneOptions{});
  ASSERT_EQ(actual.width, kWidth);
  if (const char* update = std::getenv("FLOWMAP_UPDATE_GOLDEN"); update && *update == '1') {
    std::string bytes;
    ASSERT_TRUE(encodePng(actual, bytes));
    std::FILE* file = std::fopen(goldenPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  Image golden;
  const auto error = readPng(goldenPath, golden);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(golden.width, kWidth);
  ASSERT_EQ(golden.height, kHeight);
  EXPECT_LE(differingPixels(actual, golden), kAllowedPixels);

  // The tolerance is tight enough to see a modest change of stroke widths.
  SceneOptions thinner;
  thinner.maxSplineWidth = 1.2f;
  EXPECT_GT(differingPixels(render(thinner), golden), kAllowedPixels);
}

}  // namespace
}  // namespace flowmap
