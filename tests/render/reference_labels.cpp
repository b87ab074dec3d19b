/*
 * Draws labels as alpha pixel rectangles from raster positions, giving tests a reference picture
 * to compare with the atlas renderer. drawScene draws boxes and hairlines, then strokes and labels
 * in the scene's order. drawOverlays adds leaders, placed labels and legend text on top. Each
 * label is laid out by the face, then drawn either as one composed rectangle or glyph by glyph.
 */
#include "reference_labels.h"

#include <GL/gl.h>

#include "render/label_font.h"
#include "render/scene_renderer.h"

namespace flowmap::reference {

namespace {

// A 1x1 bitmap whose only byte is zero draws nothing, but it moves the raster position by (dx, dy)
// window pixels.
void moveRaster(float dx, float dy) {
  static const GLubyte empty = 0;
  glBitmap(1, 1, 0.0f, 0.0f, dx, dy, &empty);
}

// From the current raster position: one composed rectangle, or glyph by glyph when a glyph
// stands between pixels.
void drawGlyphs(const std::vector<PlacedGlyph>& glyphs) {
  // The first value is the widest viewport. It is passed to compose as the widest rectangle
  // allowed; when compose returns nothing, the glyphs are drawn one by one.
  GLint viewport[2] = {16384, 16384};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  if (const auto image = FontFace::compose(glyphs, static_cast<int>(viewport[0]))) {
    // An empty layout draws nothing and leaves the raster position as beginLabelAt set it.
    if (!glyphs.empty()) {
      moveRaster(static_cast<float>(image->offsetX), static_cast<float>(image->offsetY));
      glDrawPixels(image->width, image->height, GL_ALPHA, GL_UNSIGNED_BYTE, image->alpha.data());
    }
  } else {
    drawGlyphsOneByOne(glyphs);
  }
}

}  // namespace

void drawLabel(FontFace& face, const std::string& text, float x, float y, int size) {
  const std::vector<PlacedGlyph> glyphs = face.layout(text, size);
  beginLabelAt(x, y);
  drawGlyphs(glyphs);
  endLabel();
}

void drawLabelAt(FontFace& face, const std::string& text, int size, float x, float y, float penX,
                 float penY) {
  const std::vector<PlacedGlyph> glyphs = face.layout(text, size);
  beginLabelAt(x, y);
  // The pen offset is applied from the anchor in window pixels, before the glyphs' own offset.
  moveRaster(penX, penY);
  drawGlyphs(glyphs);
  endLabel();
}

void drawScene(const Scene& scene, FontFace* face) {
  for (const BoxItem& item : scene.boxes) drawBox(item);
  drawHairlines(scene);
  for (const Scene::Item& item : scene.order) {
    if (item.type == Scene::Item::Type::Stroke) {
      drawFlowStroke(scene.strokes[item.index]);
    } else if (face != nullptr) {
      const Label& label = scene.labels[item.index];
      // Labels are drawn black, whatever colour the preceding stroke left current.
      glColor3f(0.0f, 0.0f, 0.0f);
      drawLabel(*face, label.text, label.x, label.y, label.size);
    }
  }
}

void drawOverlays(const Scene& scene, const std::vector<PlacedLabel>* placed, const Legend* legend,
                  const PixelMap& map, FontFace* face) {
  // The colour-buffer state is pushed so that the alpha mask is undone at the pop. Destination
  // alpha stays unwritten by overlays.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  if (placed != nullptr) drawLeaders(*placed, map.width(), map.height());  // no text in them
  if (placed != nullptr && face != nullptr) {
    for (std::size_t i = 0; i < placed->size() && i < scene.labels.size(); ++i) {
      const PlacedLabel& p = (*placed)[i];
      if (!p.shown || p.box.x1 <= p.box.x0) continue;
      // The anchor sits at the centre of the box's left column and bottom row. With x0 10 and penX
      // 12, the raster starts at dataX(10.5) and moves 1.5 right. The y offset is flipped because
      // pixel rows run downward.
      const double cornerX = p.box.x0 + 0.5, cornerY = p.box.y1 - 0.5;
      const Label& label = scene.labels[i];
      drawLabelAt(*face, label.text, label.size, static_cast<float>(map.dataX(cornerX)),
                  static_cast<float>(map.dataY(cornerY)), static_cast<float>(p.penX - cornerX),
                  static_cast<float>(cornerY - p.penY));
    }
  }
  if (legend != nullptr && !legend->empty()) {
    drawLegend(*legend, map.width(), map.height(), nullptr);  // the panel and the samples
    if (face != nullptr) {
      // A top-down pixel projection, so legend pens are given in pixels. A pen at (20, 30) starts
      // at the centre (20.5, 29.5) and the -0.5 moves bring it back onto the pen corner.
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glOrtho(0.0, map.width(), map.height(), 0.0, -1.0, 1.0);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      for (const LegendEntry& e : legend->entries) {
        drawLabelAt(*face, e.text, legend->textSize, static_cast<float>(e.penX) + 0.5f,
                    static_cast<float>(e.penY) - 0.5f, -0.5f, -0.5f);
      }
      if (legend->ramp) {
        const LegendRamp& r = *legend->ramp;
        drawLabelAt(*face, r.lowText, legend->textSize, static_cast<float>(r.lowPenX) + 0.5f,
                    static_cast<float>(r.lowPenY) - 0.5f, -0.5f, -0.5f);
        drawLabelAt(*face, r.highText, legend->textSize, static_cast<float>(r.highPenX) + 0.5f,
                    static_cast<float>(r.highPenY) - 0.5f, -0.5f, -0.5f);
      }
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  }
  glPopAttrib();
}

}  // namespace flowmap::reference
