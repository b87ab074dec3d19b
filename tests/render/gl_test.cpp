// The display-list backend in a headless EGL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "export/png_writer.h"
#include "render/offscreen.h"
#include "render/scene_renderer.h"
#include "scene/open_map.h"
#include "scene/scene_builder.h"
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
// what the renderer's composed label must show.
void drawLabelGlyphByGlyph(LabelFont& font, const std::string& text, int x, int y, int size) {
  beginLabel(x, y);
  drawGlyphsOneByOne(font.face().layout(text, size));
  endLabel();
}

// Reads an 8-bit RGBA (or RGB/grey, converted) PNG; returns an error message on failure.
std::optional<std::string> readPng(const std::string& path, Image& image) {
  png_image reader;
  std::memset(&reader, 0, sizeof reader);
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) {
    return path + ": cannot read PNG: " + reader.message;
  }
  reader.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  image.rgba.assign(PNG_IMAGE_SIZE(reader), 0);
  if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string message = path + ": cannot read PNG: " + reader.message;
    png_image_free(&reader);
    return message;
  }
  return std::nullopt;
}

Scene oneLabel(std::string text, int x, int y) {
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

  // One composed pixel rectangle per label must show what drawing glyph by glyph shows.
  std::vector<Image> images;
  for (const bool composed : {false, true}) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    if (composed) {
      drawScene(oneLabel("Hamburg", 20, 40), font.get());
    } else {
      glColor3f(0.0f, 0.0f, 0.0f);
      drawLabelGlyphByGlyph(*font, "Hamburg", 20, 40, 18);
    }
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Replay under state that would spoil naive text: green colour, no blending.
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
      font->drawLabel(text, 7, 20, 18);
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
