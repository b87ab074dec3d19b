// Labels from the glyph atlas against the pixel rectangles they replace: every pixel the same.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "reference_labels.h"
#include "render/glyph_atlas.h"
#include "render/label_font.h"
#include "render/offscreen.h"
#include "render/scene_renderer.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/open_map.h"
#include "scene/scene_builder.h"
#include "scene/view_box.h"

namespace flowmap {
namespace {

// What a picture holds besides its scene, and the state a replay meets.
struct Extras {
  const std::vector<PlacedLabel>* placed = nullptr;
  const Legend* legend = nullptr;
  // A replay under state that would spoil naive text: another colour current, no blending.
  bool hostileReplay = false;
  // When not 0, labels from a font whose atlas is at most this many texels square, drawn into
  // a list of the scene alone.
  int atlasSide = 0;
  // When not 0, the vertices of one part of the renderer's list of the scene.
  std::size_t partVertices = 0;
};

struct TwoWays {
  Image atlas;
  Image reference;
  Image noLabels;  // the reference without any label text, to see that labels were drawn
  int pixelLabels = 0;
  std::size_t parts = 0;  // lists the renderer cut the scene into
};

// One picture through the renderer (labels from the atlas) and one drawn as before, in the
// same context, with the same font.
TwoWays renderTwoWays(const Scene& scene, const ViewBox& box, int width, int height, int samples,
                      const Extras& extras = {}) {
  TwoWays out;
  std::string error;
  const auto context = OffscreenContext::create(width, height, error, samples);
  EXPECT_TRUE(context) << error;
  if (!context) return out;
  SceneRenderer renderer;
  renderer.initialize();
  if (!renderer.hasFont()) return out;
  context->setProjection(box);
  const PixelMap map(box, width, height);
  const Overlays overlays{extras.placed, extras.legend};
  if (extras.partVertices != 0) renderer.setPartVertices(extras.partVertices);
  renderer.compile(scene, extras.placed == nullptr);
  out.parts = renderer.sceneLists().size();
  renderer.compileOverlays(scene, overlays, map);

  const auto frame = [&](const std::function<void()>& draw) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (extras.hostileReplay) {
      glColor3f(0.0f, 1.0f, 0.0f);
      glDisable(GL_BLEND);
    }
    draw();
    glEnable(GL_BLEND);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return context->readPixels();
  };
  if (extras.atlasSide == 0) {
    out.atlas = frame([&] {
      renderer.replay();
      renderer.replay();  // a second replay draws the same over it, not shifted along
    });
    out.pixelLabels = renderer.font()->pixelLabels();
  } else {
    LabelFont font(FontFace::fromFile(renderer.font()->path()), extras.atlasSide);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    drawScene(scene, &font);
    glEndList();
    out.atlas = frame([&] {
      font.prepareReplay();
      glCallList(list);
    });
    out.pixelLabels = font.pixelLabels();
    glDeleteLists(list, 1);
    font.release();
  }

  FontFace& face = renderer.font()->face();
  const auto referenceList = [&](FontFace* text) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    reference::drawScene(scene, extras.placed == nullptr ? text : nullptr);
    if (extras.placed != nullptr || extras.legend != nullptr) {
      reference::drawOverlays(scene, extras.placed, extras.legend, map, text);
    }
    glEndList();
    return list;
  };
  for (FontFace* text : {&face, static_cast<FontFace*>(nullptr)}) {
    const GLuint list = referenceList(text);
    Image image = frame([&] {
      glCallList(list);
      if (extras.atlasSide == 0) glCallList(list);
    });
    (text != nullptr ? out.reference : out.noLabels) = std::move(image);
    glDeleteLists(list, 1);
  }
  renderer.release();
  return out;
}

std::size_t differingPixels(const Image& a, const Image& b, std::string* first = nullptr) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4) {
    bool same = true;
    for (std::size_t k = 0; k < 3; ++k) same = same && a.rgba[i + k] == b.rgba[i + k];
    if (!same && count++ == 0 && first != nullptr) {
      const std::size_t p = i / 4;
      *first = "first at x " + std::to_string(p % a.width) + ", y " + std::to_string(p / a.width);
    }
  }
  return count;
}

// Both pictures agree everywhere, and the labels changed some thousands of pixels of them.
void expectIdentical(const TwoWays& two, std::size_t minimumLabelPixels, bool allFromAtlas = true) {
  if (two.reference.rgba.empty()) GTEST_SKIP() << "no font on this machine";
  ASSERT_EQ(two.atlas.width, two.reference.width);
  ASSERT_EQ(two.atlas.rgba.size(), two.reference.rgba.size());
  std::string where;
  EXPECT_EQ(differingPixels(two.atlas, two.reference, &where), 0u) << where;
  EXPECT_GE(differingPixels(two.reference, two.noLabels), minimumLabelPixels);
  if (allFromAtlas) {
    EXPECT_EQ(two.pixelLabels, 0) << "labels the atlas should have taken";
  }
}

struct ViewCase {
  const char* file;
  bool boxes;
  // The view: zoom and a centre offset as a share of the extents, so labels cross the edges.
  float zoom;
  float shiftX;
  float shiftY;
  int samples;
};

// The bundled maps as the exporter and the view show them, and zoomed in off centre so that
// labels stand across every edge and anchors just outside.
TEST(LabelAtlasTest, TheExampleMapsMatchTheirPixelRectanglesPixelForPixel) {
  const ViewCase cases[] = {
      {"us_states_from_CA.flm", false, 1.0f, 0.0f, 0.0f, 4},
      {"us_states_from_CA.flm", true, 1.0f, 0.0f, 0.0f, 0},
      {"world_refugees_from_SOM_2009.flm", false, 1.0f, 0.0f, 0.0f, 4},
      {"us_flights_from_ATL.flm", false, 1.0f, 0.0f, 0.0f, 0},
      {"us_flights_from_ATL.flm", false, 0.3f, 0.2f, -0.1f, 4},
      {"us_states_from_CA.flm", false, 0.4f, -0.25f, 0.15f, 0},
      {"world_refugees_from_SOM_2009.flm", false, 0.35f, 0.1f, 0.1f, 0},
      {"edge_routing.flm", true, 0.7f, 0.05f, 0.0f, 4},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " zoom " << c.zoom << " samples " << c.samples);
    SceneOptions options;
    options.showBoundingBoxes = c.boxes;
    const OpenedMap opened = openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/" + c.file, options);
    ASSERT_FALSE(opened.error);
    const DataSet& data = opened.map->data;
    ViewState view;
    view.viewWidth = 1280;
    view.viewHeight = 960;
    view.zoom = c.zoom;
    centreOnExtents(view, data.minCorner(), data.maxCorner());
    view.centerX += c.shiftX * (data.maxCorner().x - data.minCorner().x);
    view.centerY += c.shiftY * (data.maxCorner().y - data.minCorner().y);
    const ViewBox box = computeViewBox(view, true, data.minCorner(), data.maxCorner());
    expectIdentical(renderTwoWays(opened.scene, box, 1280, 960, c.samples), 1000);
  }
}

// A scene's list in parts, each called once the one before the last is drawn: the same
// pixels as one list, whether a part ends among the hairlines, on a stroke or on a label. The
// bundled maps take one part each at the renderer's own size.
TEST(LabelAtlasTest, ASceneInPartsGivesEveryPixel) {
  for (const char* file : {"us_flights_from_ATL.flm", "edge_routing.flm"}) {
    SCOPED_TRACE(file);
    SceneOptions options;
    options.showBoundingBoxes = true;
    const OpenedMap opened = openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/" + file, options);
    ASSERT_FALSE(opened.error);
    const DataSet& data = opened.map->data;
    ViewState view;
    view.viewWidth = 640;
    view.viewHeight = 480;
    const ViewBox box = centreOnExtents(view, data.minCorner(), data.maxCorner());
    for (const std::size_t vertices : {0, 1, 200}) {
      SCOPED_TRACE(testing::Message() << vertices << " vertices a part");
      Extras extras;
      extras.partVertices = vertices;
      const TwoWays two = renderTwoWays(opened.scene, box, 640, 480, 0, extras);
      expectIdentical(two, 1000);
      if (vertices == 0) {
        EXPECT_EQ(two.parts, 1u);
      } else if (vertices == 1) {
        EXPECT_GE(two.parts, opened.scene.order.size());  // one for each stroke and label
      } else {
        EXPECT_GT(two.parts, 1u);
      }
    }
  }
}

// An atlas too small for every glyph: runs of glyphs stop being added once it is half full,
// and labels it cannot take at all are drawn as pixel rectangles, in their place in the order.
TEST(LabelAtlasTest, AFullAtlasStillGivesEveryPixel) {
  const OpenedMap opened =
      openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/world_refugees_from_SOM_2009.flm", {});
  ASSERT_FALSE(opened.error);
  const DataSet& data = opened.map->data;
  ViewState view;
  view.viewWidth = 800;
  view.viewHeight = 600;
  const ViewBox box = centreOnExtents(view, data.minCorner(), data.maxCorner());
  for (const int side : {64, 256}) {
    SCOPED_TRACE(testing::Message() << "atlas side " << side);
    Extras extras;
    extras.atlasSide = side;
    const TwoWays two = renderTwoWays(opened.scene, box, 800, 600, 4, extras);
    expectIdentical(two, 1000, false);
    if (side == 64) {
      EXPECT_GT(two.pixelLabels, 10);
    }
  }
}

// Labels at and around every edge of a view of whole pixels, half pixels and quarter pixels
// (anchors land on pixel corners, on halves, which round away from zero, and in between), with
// strokes drawn over some of them: text that reaches in from an anchor outside the view stays
// away, as a pixel rectangle with an invalid raster position did.
TEST(LabelAtlasTest, LabelsAtTheEdgesOfTheViewMatchPixelForPixel) {
  const int width = 200, height = 100;
  const std::string texts[] = {
      "Edge", "AVATAR Tj\xc3\xa4le",       "ffi W.Y.", "e\xcc\x81t\xc3\xa9",
      "Qy|g", "\xc5\xbd\xc3\xb3\xc5\x82w", "1,234,567"};
  Scene scene;
  std::uint32_t n = 0;
  for (const int x : {-40, -1, 0, 1, 97, 198, 199, 200, 201}) {
    for (const int y : {-1, 0, 1, 50, 99, 100, 101}) {
      scene.labels.push_back(
          {texts[n % std::size(texts)], static_cast<float>(x), static_cast<float>(y), 18});
      scene.order.push_back({Scene::Item::Type::Label, n++});
    }
  }
  // Strokes after the labels, across the view: later strokes lie over earlier labels.
  for (int k = 0; k < 6; ++k) {
    const float y = 8.0f + 17.0f * static_cast<float>(k);
    scene.strokes.push_back({{{{-20, y}, {0, y + 2}, {200, y - 3}, {220, y}}}, 1.5f, 1});
    scene.order.push_back(
        {Scene::Item::Type::Stroke, static_cast<std::uint32_t>(scene.strokes.size() - 1)});
    scene.labels.push_back(
        {"Over", static_cast<float>(60 + 9 * k), static_cast<float>(static_cast<int>(y) - 4), 18});
    scene.order.push_back({Scene::Item::Type::Label, n++});
  }
  const ViewBox boxes[] = {
      {0, 200, 100, 0},                  // whole pixels
      {0.5f, 200.5f, 100.5f, 0.5f},      // halves
      {-0.25f, 159.75f, 80.25f, 0.25f},  // 1.25 pixels a unit: quarters
  };
  for (const ViewBox& box : boxes) {
    for (const int samples : {0, 4}) {
      SCOPED_TRACE(testing::Message() << "left " << box.left << " samples " << samples);
      expectIdentical(renderTwoWays(scene, box, width, height, samples), 500);
    }
  }
}

// Placed labels (crowded, every spot used, one pen right of the picture) and the legend are
// drawn from raster positions moved by whole and half pixels; replayed under hostile state.
TEST(LabelAtlasTest, PlacedLabelsAndTheLegendMatchPixelForPixel) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const OpenedMap flights =
      openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/us_flights_from_ATL.flm", {});
  ASSERT_FALSE(flights.error);
  const ViewBox box{0, 640, 480, 0};
  const PixelMap map(box, 640, 480);
  Scene labels;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> across(-20, 640), down(0, 500);
  for (const Label& label : flights.scene.labels) {
    labels.labels.push_back(
        {label.text, static_cast<float>(across(rng)), static_cast<float>(down(rng)), 18});
  }
  labels.labels.push_back({"Edge", 642, 440, 18});
  const std::vector<LabelExtents> extents = measureLabels(labels, *face);
  std::vector<std::uint32_t> importance(labels.labels.size());
  std::iota(importance.begin(), importance.end(), 0u);
  std::rotate(importance.rbegin(), importance.rbegin() + 1, importance.rend());
  const std::vector<PlacedLabel> placed = placeLabels(labels, extents, importance, map);
  const Legend legend =
      buildLegend(flights.scene, flights.map->root->flow, SceneOptions{}, map, face.get());
  ASSERT_FALSE(legend.empty());
  for (const bool hostile : {false, true}) {
    SCOPED_TRACE(hostile ? "hostile replay" : "plain replay");
    expectIdentical(renderTwoWays(labels, box, 640, 480, 4, {&placed, &legend, hostile}), 2000);
  }
}

// Names as real ones run ("Mill 1" up to "Fields 29999"): runs are cut at words and every
// three digits, so a few hundred images serve them all and each label stays a word and at most
// two runs of digits, even from an atlas that cannot hold runs cut anywhere.
TEST(LabelAtlasTest, ManyNumberedNamesShareWordAndDigitRuns) {
  std::string error;
  const auto context = OffscreenContext::create(64, 64, error);
  ASSERT_TRUE(context) << error;
  auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  LabelFont font(std::move(face), 2048);
  const char* const words[] = {"Yard", "Mill", "Ford", "Bridge", "Hollow", "Crossing"};
  const int labels = 30000;
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  font.beginLabels();
  for (int i = 0; i < labels; ++i) {
    font.drawLabel(std::string(words[i % 6]) + " " + std::to_string(i), 0.0f, 0.0f, labelSize);
  }
  font.endLabels();
  glEndList();
  glDeleteLists(list, 1);
  EXPECT_EQ(font.pixelLabels(), 0);
  EXPECT_LE(font.quads(), 3 * labels);
  font.release();
}

// The atlas on the CPU: images never overlap, keep their texels as the atlas doubles, and an
// image that cannot fit in the largest atlas is refused.
TEST(GlyphAtlasTest, PacksGrowsAndRefusesWhenFull) {
  GlyphAtlas atlas(1024);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> side(1, 40);
  struct Kept {
    GlyphAtlas::Entry entry;
    std::uint8_t value;
  };
  std::vector<Kept> kept;
  std::vector<std::uint8_t> image;
  for (int i = 0; i < 3000; ++i) {
    const int w = side(rng), h = side(rng);
    const auto value = static_cast<std::uint8_t>(1 + i % 250);
    image.assign(static_cast<std::size_t>(w) * h, value);
    const auto entry = atlas.add(w, h, image.data());
    if (!entry) break;
    kept.push_back({*entry, value});
  }
  ASSERT_GT(kept.size(), 500u);
  EXPECT_EQ(atlas.width(), 1024) << "grew from its start to its largest";
  EXPECT_GT(atlas.fill(), 0.5);
  EXPECT_FALSE(atlas.add(1024, 1, image.data())) << "wider than the largest atlas";
  // Every image stands where its entry says, inside the atlas and clear of the others.
  std::vector<int> owner(static_cast<std::size_t>(atlas.width()) * atlas.height(), -1);
  const GlyphAtlas::Entry white = atlas.white();
  owner[static_cast<std::size_t>(white.t) * atlas.width() + white.s] = -2;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const GlyphAtlas::Entry& e = kept[k].entry;
    ASSERT_LT(e.s + e.width, atlas.width());
    ASSERT_LT(e.t + e.height, atlas.height());
    for (int y = e.t; y < e.t + e.height; ++y) {
      for (int x = e.s; x < e.s + e.width; ++x) {
        int& o = owner[static_cast<std::size_t>(y) * atlas.width() + x];
        ASSERT_EQ(o, -1) << "entries " << o << " and " << k << " overlap";
        o = static_cast<int>(k);
      }
    }
  }
  // Filled to the end, a full atlas refuses; what it holds stays as it was put there.
  image.assign(40 * 40, 7);
  int added = 0;
  while (added < 100000 && atlas.add(40, 40, image.data())) ++added;
  EXPECT_LT(added, 100000);
  EXPECT_GT(atlas.fill(), 0.9);
  for (const Kept& k : kept) {
    const GlyphAtlas::Entry& e = k.entry;
    int wrong = 0;
    for (int y = e.t; y < e.t + e.height; ++y) {
      for (int x = e.s; x < e.s + e.width; ++x) wrong += atlas.texel(x, y) != k.value;
    }
    ASSERT_EQ(wrong, 0) << "entry at " << e.s << ", " << e.t;
  }
  EXPECT_EQ(atlas.texel(white.s, white.t), 255);
}

}  // namespace
}  // namespace flowmap
