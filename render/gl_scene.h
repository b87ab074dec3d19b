#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/scene.h"

namespace flowmap {

// initializeGL's state: blend on with SRC_ALPHA/ONE_MINUS_SRC_ALPHA, point and polygon
// smoothing, polygon smooth hint NICEST.
void initializeGLState();

// The label font (GLWidget::createFont / GLWidget::drawLabel). Glyphs are rasterised with
// FreeType and recorded as pixel rectangles, so they work inside a display list and each
// replay shows black text at the anchor whatever state was current when it was compiled.
class LabelFont {
 public:
  // "./fonts/verdana.ttf", else fontconfig's answer for "Verdana"; null when no font at all.
  static std::unique_ptr<LabelFont> createFont();
  // A specific font file; null when it cannot be opened as a scalable font.
  static std::unique_ptr<LabelFont> fromFile(const std::string& path);

  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;
  ~LabelFont();

  // Records the raster position (x, y) and then every glyph's pixels and advance.
  void drawLabel(const std::string& text, int x, int y, int size);
  // The same label drawn the plain way, one pixel rectangle per glyph; what drawLabel shows
  // is checked against it.
  void drawLabelGlyphByGlyph(const std::string& text, int x, int y, int size);

  // The file the font was read from.
  const std::string& path() const;

 private:
  struct Impl;
  struct Glyph;
  // Where each inked glyph of a label stands: its lower-left corner from the anchor.
  struct Placement {
    const Glyph* glyph;
    float x;
    float y;
  };
  std::vector<Placement> place(const std::string& text, int size);
  void drawGlyphs(const std::vector<Placement>& placements);
  explicit LabelFont(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// GLWidget::drawBoundingBoxes / BoundingBox::draw: one filled quad in the box colour.
void drawBox(const BoxItem& item);

// drawFlowStroke: one GL_QUAD_STRIP of 41 cross-sections in the stroke colour.
void drawFlowStroke(const Stroke& stroke);

// Issues the whole scene in immediate mode (boxes, then strokes and labels in order); meant to
// be called between glNewList(list, GL_COMPILE) and glEndList(). font may be null (no labels).
void drawScene(const Scene& scene, LabelFont* font);

}  // namespace flowmap
