#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scene/font_face.h"

namespace flowmap {

// The view's label font (GLWidget::createFont / GLWidget::drawLabel). Glyphs come from the
// FreeType face and are recorded as pixel rectangles, so they work inside a display list and
// each replay shows black text at the anchor whatever state was current when it was compiled.
class LabelFont {
 public:
  // The label face ("./fonts/verdana.ttf", else fontconfig's "Verdana"); null when none.
  static std::unique_ptr<LabelFont> createFont();
  // A specific font file; null when it cannot be opened as a scalable font.
  static std::unique_ptr<LabelFont> fromFile(const std::string& path);

  explicit LabelFont(std::unique_ptr<FontFace> face) : face_(std::move(face)) {}

  // Records the raster position (x, y, data units) and then the label's pixels.
  void drawLabel(const std::string& text, int x, int y, int size);

  FontFace& face() { return *face_; }
  const std::string& path() const { return face_->path(); }

 private:
  std::unique_ptr<FontFace> face_;
};

// The state every label is drawn in, set inside the list and restored after it: blending,
// tight unpack rows, opaque black, the raster position at (x, y). Pair with endLabel().
void beginLabel(int x, int y);
void endLabel();

// Draws each glyph as a pixel rectangle of its own, at its place from the current raster
// position (inside beginLabel/endLabel): what a composed label must look like.
void drawGlyphsOneByOne(const std::vector<PlacedGlyph>& glyphs);

}  // namespace flowmap
