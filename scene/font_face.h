#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flowmap {

// One rendered glyph: its coverage (0 to 255), rows bottom-up as glDrawPixels reads them, with
// its offset from the pen and its advance, in pixels.
struct GlyphBitmap {
  int width = 0;
  int rows = 0;
  float left = 0.0f;
  float bottom = 0.0f;
  float advance = 0.0f;
  std::vector<std::uint8_t> coverage;
};

// Where one inked glyph of a label stands: its lower-left corner from the anchor, pixels.
struct PlacedGlyph {
  const GlyphBitmap* glyph;
  float x;
  float y;
};

// A whole label's coverage, composed from its glyphs: rows bottom-up, lower-left corner at
// (offsetX, offsetY) pixels from the anchor.
struct LabelImage {
  int offsetX = 0;
  int offsetY = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;
};

// The face that labels are set in, rasterised with FreeType. It knows nothing of any graphics
// API, so every back end (and label placement) sees the same glyphs and the same extents.
class FontFace {
 public:
  // "./fonts/verdana.ttf" when that file exists, else fontconfig's answer for "Verdana"; null
  // when there is no font at all.
  static std::unique_ptr<FontFace> openLabelFont();
  // A specific font file; null when it cannot be opened as a scalable font.
  static std::unique_ptr<FontFace> fromFile(const std::string& path);

  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace();

  // The inked glyphs of text (a node name: UTF-8, other bytes as Latin-1) at a face size of
  // size pixels (72 dots per inch), kerned, left to right as they are seen. Names in scripts
  // that join or are written right to left are shaped and put in visual order. The glyphs stay
  // valid as long as the face.
  std::vector<PlacedGlyph> layout(std::string_view text, int size);

  // The glyphs as one image when they all stand on whole pixels, as hinted glyphs do; ink over
  // ink is blended as drawing them one after another would leave it. Nothing when a glyph
  // stands between pixels or too far out to draw. maxWidth clips the image on the right.
  static std::optional<LabelImage> compose(const std::vector<PlacedGlyph>& glyphs, int maxWidth);

  // The glyphs in groups that share no pixel column: glyphs whose columns overlap (a kerned
  // pair, an accent over its letter) are grouped, since where their ink meets compose() blends
  // it once. The group of each glyph, numbered in order of first appearance. Composed group by
  // group and drawn side by side, a label shows the pixels compose() gives the whole label.
  static std::vector<std::uint32_t> columnGroups(const std::vector<PlacedGlyph>& glyphs);
  // The same into group, for callers that group many labels.
  static void columnGroups(const std::vector<PlacedGlyph>& glyphs,
                           std::vector<std::uint32_t>& group);

  // The file the face was read from.
  const std::string& path() const;

 private:
  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl);
  std::vector<PlacedGlyph> shapedLayout(const std::u32string& name);
  std::unique_ptr<Impl> impl_;
};

}  // namespace flowmap
