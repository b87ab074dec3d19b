#include "render/label_font.h"

#include <GL/gl.h>

#include <utility>
#include <vector>

namespace flowmap {

namespace {

// Tightly packed rows, whatever the caller left in the unpack state.
void setUnpackState() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

}  // namespace

std::unique_ptr<LabelFont> LabelFont::createFont() {
  auto face = FontFace::openLabelFont();
  if (!face) return nullptr;
  return std::make_unique<LabelFont>(std::move(face));
}

std::unique_ptr<LabelFont> LabelFont::fromFile(const std::string& path) {
  auto face = FontFace::fromFile(path);
  if (!face) return nullptr;
  return std::make_unique<LabelFont>(std::move(face));
}

void beginLabel(int x, int y) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  setUnpackState();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glPixelZoom(1.0f, 1.0f);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glRasterPos2i(x, y);
}

void endLabel() {
  glPopClientAttrib();
  glPopAttrib();
}

namespace {

// Moves the raster position by (dx, dy) pixels; inside a list glBitmap needs real data.
void moveRaster(float dx, float dy) {
  static const GLubyte empty = 0;
  glBitmap(1, 1, 0.0f, 0.0f, dx, dy, &empty);
}

}  // namespace

void drawGlyphsOneByOne(const std::vector<PlacedGlyph>& glyphs) {
  float atX = 0.0f, atY = 0.0f;  // the raster position, from the anchor
  for (const PlacedGlyph& p : glyphs) {
    moveRaster(p.x - atX, p.y - atY);
    glDrawPixels(p.glyph->width, p.glyph->rows, GL_ALPHA, GL_UNSIGNED_BYTE,
                 p.glyph->coverage.data());
    atX = p.x;
    atY = p.y;
  }
}

void LabelFont::drawLabel(const std::string& text, int x, int y, int size) {
  const std::vector<PlacedGlyph> glyphs = face_->layout(text, size);
  beginLabel(x, y);
  // Beyond the widest viewport nothing of a label can ever show.
  GLint viewport[2] = {16384, 16384};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  // One composed pixel rectangle per label instead of one per glyph: each rectangle costs a
  // software renderer far more than its pixels. GL_ALPHA pixels are black with that alpha.
  if (const auto image = FontFace::compose(glyphs, static_cast<int>(viewport[0]))) {
    if (!glyphs.empty()) {
      moveRaster(static_cast<float>(image->offsetX), static_cast<float>(image->offsetY));
      glDrawPixels(image->width, image->height, GL_ALPHA, GL_UNSIGNED_BYTE, image->alpha.data());
    }
  } else {
    drawGlyphsOneByOne(glyphs);  // glyphs between pixels
  }
  endLabel();
}

}  // namespace flowmap
