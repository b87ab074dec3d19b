// Labels over their white halo, as the view and the PNG draw them: through the glyph atlas and
// as pixel rectangles when the atlas is full.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/label_font.h"
#include "render/offscreen.h"
#include "scene/font_face.h"
#include "scene/view_box.h"

namespace flowmap {
namespace {

constexpr int kWidth = 160, kHeight = 40;

// The label at (8, 12) over a grey background, with or without its halo.
Image drawOnGrey(const std::string& text, bool halo, int atlasSide, int& pixelLabels) {
  std::string error;
  const auto context = OffscreenContext::create(kWidth, kHeight, error, 0);
  EXPECT_TRUE(context) << error;
  if (!context) return {};
  context->setProjection(ViewBox{0, kWidth, kHeight, 0});
  auto face = FontFace::openLabelFont();
  if (!face) return {};
  LabelFont font(std::move(face), atlasSide);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  font.beginLabels();
  font.drawLabel(text, 8, 12, 18, halo);
  font.endLabels();
  glEndList();
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  font.prepareReplay();
  glCallList(list);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteLists(list, 1);
  pixelLabels = font.pixelLabels();
  Image image = context->readPixels();
  font.release();
  return image;
}

int grey(const Image& image, int x, int y) {  // the red channel; every pixel here is grey
  return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// Around every glyph the halo is white: each pixel next to full ink that has no ink of its own,
// and nothing further than two pixels from ink. The text lies on top, unchanged where it is
// full, and the background stays where no ink is near.
TEST(LabelHaloRenderTest, WhiteAroundTheGlyphsWithTheTextOnTop) {
  struct Case {
    const char* text;
    int atlasSide;
    bool pixelRectangles;
  };
  const Case cases[] = {
      {"Ho", GlyphAtlas::kMaxSide, false},             // one piece from the atlas
      {"Oklahoma City", GlyphAtlas::kMaxSide, false},  // pieces whose haloes meet
      {"Oklahoma City", 64, true},                     // the atlas too small: pixel rectangles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << ", atlas " << c.atlasSide);
    int plainPixels = 0, haloPixels = 0;
    const Image plain = drawOnGrey(c.text, false, c.atlasSide, plainPixels);
    const Image halo = drawOnGrey(c.text, true, c.atlasSide, haloPixels);
    if (plain.rgba.empty()) GTEST_SKIP() << "no font on this machine";
    EXPECT_EQ(haloPixels > 0, c.pixelRectangles);
    const int background = grey(plain, 0, 0);
    const auto inkNear = [&](int x, int y, int reach, int atLeast) {
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
          if (background - grey(plain, nx, ny) >= atLeast) return true;
        }
      }
      return false;
    };
    int white = 0, fullInk = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        SCOPED_TRACE(testing::Message() << "x " << x << ", y " << y);
        const int before = grey(plain, x, y), after = grey(halo, x, y);
        if (before == 0) {
          EXPECT_EQ(after, 0) << "full ink stays black";
          ++fullInk;
        } else if (before == background && inkNear(x, y, 1, background)) {
          EXPECT_EQ(after, 255) << "next to full ink";
          ++white;
        } else if (!inkNear(x, y, 2, 1)) {
          EXPECT_EQ(after, background) << "beyond the halo";
        } else {
          EXPECT_GE(after, before) << "the halo only lightens";
        }
      }
    }
    EXPECT_GT(fullInk, 20);
    EXPECT_GT(white, 20);
  }
}

}  // namespace
}  // namespace flowmap
