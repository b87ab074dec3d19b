#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/glyph_atlas.h"
#include "scene/font_face.h"

namespace flowmap {

// The view's label font (GLWidget::createFont / GLWidget::drawLabel). A label is recorded into
// a display list as a few textured quads, one per glyph, per group of glyphs that share pixel
// columns, or per run of up to four glyphs, cut from a texture atlas of coverage. A vertex
// program places the quads on the pixels a pixel rectangle of the composed label takes: from
// the raster position of its anchor, rounded as glDrawPixels rounds it, and nothing at all when
// the anchor is outside the view. Labels are black, whatever colour is current at replay.
// Labels are meant for display lists: the atlas reaches its texture in prepareReplay().
//
// A label's vertices carry its anchor as the position and, packed into the colour, the corner
// of its quad in pixels from the label's rounded origin, the texel of that corner, the label's
// lowest inked pixel from its pen, and flags (whether the texture coordinate holds a pen move;
// whether the quad is part of the label's white halo, drawn from dilated images of its pieces).
// A label with a halo draws all of its halo first, then its text over it.
class LabelFont {
 public:
  // The label face ("./fonts/verdana.ttf", else fontconfig's "Verdana"); null when none.
  static std::unique_ptr<LabelFont> createFont();
  // A specific font file; null when it cannot be opened as a scalable font.
  static std::unique_ptr<LabelFont> fromFile(const std::string& path);

  // atlasSide bounds the atlas (texels square); a label it cannot take is drawn as a pixel
  // rectangle.
  explicit LabelFont(std::unique_ptr<FontFace> face, int atlasSide = GlyphAtlas::kMaxSide);
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;
  ~LabelFont();

  // Inside a display list, around labels and whatever is drawn between them (strokes, whose
  // colour and position the program passes through unchanged): the atlas and the program on,
  // and the state labels are drawn in. Every draw call between the two goes through them.
  void beginLabels();
  void endLabels();
  // The label with its anchor at (x, y), data units, as glRasterPos2f places it, over its white
  // halo (see label_halo.h) when halo is set. Inside beginLabels/endLabels.
  void drawLabel(const std::string& text, float x, float y, int size, bool halo = false);
  // The same from the anchor (x, y) in the current projection, moved by (penX, penY) pixels
  // (y up) to the label's pen. An anchor inside the view and a move in pixels draw a label
  // exactly where it was placed, wherever its pen is.
  void drawLabelAt(const std::string& text, int size, float x, float y, float penX, float penY,
                   bool halo = false);

  // Before lists with labels are replayed, outside any list, with the viewport they are drawn
  // in: new atlas images reach the texture and the program learns the viewport.
  void prepareReplay();
  // The atlas texture and the program go with the context.
  void release();

  FontFace& face() { return *face_; }
  const std::string& path() const { return face_->path(); }
  // How many labels were recorded as pixel rectangles, which the atlas could not take (glyphs
  // between pixels, a full atlas) or no vertex program was there to place.
  int pixelLabels() const { return pixelLabels_; }
  // How many atlas quads the labels recorded so far took, halo quads included: each costs the
  // list four vertices.
  std::int64_t quads() const { return quads_; }

 private:
  struct Piece {
    GlyphAtlas::Entry entry;
    int x;  // lower-left corner, pixels from the label's lowest inked pixel
    int y;
  };
  void record(const std::string& text, int size, float x, float y, const float* pen, bool halo);
  // The label as atlas pieces, or nothing when it cannot be (glyphs between pixels, a full
  // atlas, a label out of the vertices' range).
  bool plan(const std::vector<PlacedGlyph>& glyphs, int size, int& lowX, int& lowY);
  // Where runs of glyphs that share an image are cut, at one size: the digits' glyphs, and
  // the blank columns that part two words.
  struct RunBreaks {
    std::unordered_set<const GlyphBitmap*> digits;
    int space = 1 << 30;
  };
  const RunBreaks& runBreaks(int size);
  std::optional<GlyphAtlas::Entry> glyphEntry(const GlyphBitmap& glyph);
  // Glyphs composed into one image; a new image only when mayAdd.
  std::optional<GlyphAtlas::Entry> composedEntry(const std::vector<PlacedGlyph>& members,
                                                 bool mayAdd);
  // The halo of each piece planned, into haloPieces_; false when the atlas cannot take them.
  bool planHalo();
  // The label as one composed pixel rectangle, for a label the atlas cannot take.
  void drawPixels(const std::vector<PlacedGlyph>& glyphs, float x, float y, const float* pen,
                  bool halo);
  bool ensureProgram();

  std::unique_ptr<FontFace> face_;
  GlyphAtlas atlas_;
  std::unordered_map<const GlyphBitmap*, GlyphAtlas::Entry> glyphs_;
  std::unordered_map<std::string, GlyphAtlas::Entry> composed_;
  // The halo image of a piece's image, by that image's texel and width.
  std::unordered_map<std::uint64_t, GlyphAtlas::Entry> haloes_;
  std::unordered_map<int, RunBreaks> runBreaks_;
  // Glyphs that share pixel columns, and runs of such units, of the label being recorded.
  struct Unit {
    std::uint32_t first = 0;  // in order_
    std::uint32_t count = 0;
    int x = 0;  // lower-left corner from the pen
    int y = 0;
    int right = 0;  // first column right of its ink
  };
  std::vector<std::uint32_t> group_;
  std::vector<std::uint32_t> order_;
  std::vector<Unit> units_;
  std::vector<PlacedGlyph> members_;
  std::string key_;
  std::vector<Piece> pieces_;
  std::vector<Piece> haloPieces_;  // at the corners of their pieces, drawn labelHaloReach down-left
  LabelImage haloSource_;
  int maxWidth_ = 16384;  // pixels a label can reach right of its origin (widest viewport)
  unsigned int program_ = 0;
  bool programFailed_ = false;
  int pixelLabels_ = 0;
  std::int64_t quads_ = 0;
  int viewportLocation_ = -1;
  int texelLocation_ = -1;
  int whiteLocation_ = -1;
};

// The state every label is drawn in, set inside the list and restored after it: blending,
// tight unpack rows, opaque black, the raster position at (x, y). Pair with endLabel().
void beginLabel(int x, int y);
// The same with the raster position at (x, y) given as floats.
void beginLabelAt(float x, float y);
void endLabel();

// Draws each glyph as a pixel rectangle of its own, at its place from the current raster
// position (inside beginLabel/endLabel).
void drawGlyphsOneByOne(const std::vector<PlacedGlyph>& glyphs);

}  // namespace flowmap
