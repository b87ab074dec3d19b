#include "scene/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "scene/text_codec.h"

namespace flowmap {

namespace {

constexpr const char* kFontPath = "./fonts/verdana.ttf";
constexpr const char* kFontFamily = "Verdana";

std::string fontconfigMatch(const char* family) {
  std::string path;
  if (!FcInit()) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (pattern == nullptr) return path;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  int size = 0;
  // Rendered glyphs by face size and character: scenes are laid out again on every width or
  // box change, and names repeat their letters. A map keeps every glyph where it is.
  std::map<std::pair<int, char32_t>, GlyphBitmap> glyphs;

  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  void setSize(int pixels) {
    if (pixels == size) return;
    // A face size at 72 dots per inch: the em is that many pixels.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels) * 64, 72, 72);
    size = pixels;
  }

  const GlyphBitmap& glyph(char32_t cp) {
    const auto key = std::make_pair(size, cp);
    if (const auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    GlyphBitmap& g = glyphs[key];
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return g;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.left = static_cast<float>(slot->bitmap_left);
    g.bottom = static_cast<float>(slot->bitmap_top) - static_cast<float>(bitmap.rows);
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      return g;
    }
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows), 0);
    for (int row = 0; row < g.rows; ++row) {
      const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      std::uint8_t* target =
          g.coverage.data() + static_cast<std::size_t>(g.rows - 1 - row) * g.width;  // flip
      for (int x = 0; x < g.width; ++x) {
        unsigned coverage;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          coverage = (source[x >> 3] & (0x80 >> (x & 7))) ? 255u : 0u;
        } else {
          coverage = source[x] * 255u / (bitmap.num_grays - 1u);
        }
        target[x] = static_cast<std::uint8_t>(coverage);
      }
    }
    return g;
  }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

const std::string& FontFace::path() const {
  return impl_->path;
}

std::unique_ptr<FontFace> FontFace::fromFile(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(impl->face)) return nullptr;
  FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
  impl->path = path;
  return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

std::unique_ptr<FontFace> FontFace::openLabelFont() {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(kFontPath, ignored)) {
    if (auto font = fromFile(kFontPath)) return font;
  }
  const std::string matched = fontconfigMatch(kFontFamily);
  if (!matched.empty()) return fromFile(matched);
  return nullptr;
}

std::vector<PlacedGlyph> FontFace::layout(std::string_view text, int size) {
  Impl& font = *impl_;
  font.setSize(size);
  FT_Select_Charmap(font.face, FT_ENCODING_UNICODE);
  std::vector<PlacedGlyph> placements;
  float pen = 0.0f;
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(font.face);
  for (const char32_t cp : decodeName(text)) {
    const FT_UInt index = FT_Get_Char_Index(font.face, cp);
    if (kerning && previous != 0 && index != 0) {
      FT_Vector delta{};
      FT_Get_Kerning(font.face, previous, index, FT_KERNING_DEFAULT, &delta);
      pen += static_cast<float>(delta.x) / 64.0f;
    }
    previous = index;
    const GlyphBitmap& g = font.glyph(cp);
    if (g.width > 0 && g.rows > 0) placements.push_back({&g, pen + g.left, g.bottom});
    pen += g.advance;
  }
  return placements;
}

std::optional<LabelImage> FontFace::compose(const std::vector<PlacedGlyph>& glyphs, int maxWidth) {
  int lowX = 0, lowY = 0, highX = 0, highY = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const PlacedGlyph& p = glyphs[i];
    const bool whole = p.x == std::floor(p.x) && p.y == std::floor(p.y) && std::fabs(p.x) < 1e6f &&
                       std::fabs(p.y) < 1e6f;
    if (!whole) return std::nullopt;
    const int gx = static_cast<int>(p.x), gy = static_cast<int>(p.y);
    if (i == 0) lowX = gx, lowY = gy, highX = gx, highY = gy;
    lowX = std::min(lowX, gx);
    lowY = std::min(lowY, gy);
    highX = std::max(highX, gx + p.glyph->width);
    highY = std::max(highY, gy + p.glyph->rows);
  }
  LabelImage image;
  if (glyphs.empty()) return image;
  image.offsetX = lowX;
  image.offsetY = lowY;
  image.width = std::min(highX - lowX, maxWidth);
  image.height = highY - lowY;
  image.alpha.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (const PlacedGlyph& p : glyphs) {
    const int gx = static_cast<int>(p.x) - lowX, gy = static_cast<int>(p.y) - lowY;
    for (int row = 0; row < p.glyph->rows; ++row) {
      std::uint8_t* target = image.alpha.data() + static_cast<std::size_t>(gy + row) * image.width;
      const std::uint8_t* source =
          p.glyph->coverage.data() + static_cast<std::size_t>(row) * p.glyph->width;
      for (int col = 0; col < p.glyph->width && gx + col < image.width; ++col) {
        // Ink over ink, as blending the glyphs one after another would leave it.
        const unsigned a = source[col];
        const unsigned b = target[gx + col];
        target[gx + col] = static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
      }
    }
  }
  return image;
}

std::vector<std::uint32_t> FontFace::columnGroups(const std::vector<PlacedGlyph>& glyphs) {
  std::vector<std::uint32_t> group;
  columnGroups(glyphs, group);
  return group;
}

void FontFace::columnGroups(const std::vector<PlacedGlyph>& glyphs,
                            std::vector<std::uint32_t>& group) {
  const std::size_t n = glyphs.size();
  group.resize(n);
  // Runs of glyphs whose column ranges chain together, taken left to right.
  const auto runs = [&](const auto& at, std::vector<std::uint32_t>& run) {
    std::uint32_t count = 0;
    float runEnd = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
      const PlacedGlyph& p = glyphs[at(k)];
      if (k == 0 || p.x >= runEnd) {
        ++count;
        runEnd = p.x;
      }
      run[at(k)] = count - 1;
      runEnd = std::max(runEnd, p.x + static_cast<float>(p.glyph->width));
    }
  };
  // Text runs left to right: then the runs are numbered in order of first appearance already.
  bool sorted = true;
  for (std::size_t i = 1; i < n && sorted; ++i) sorted = glyphs[i - 1].x <= glyphs[i].x;
  if (sorted) {
    runs([](std::size_t k) { return k; }, group);
    return;
  }
  std::vector<std::uint32_t> order(n), run(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return glyphs[a].x < glyphs[b].x; });
  runs([&](std::size_t k) { return order[k]; }, run);
  constexpr std::uint32_t kNone = ~0u;
  std::vector<std::uint32_t> number(n, kNone);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (number[run[i]] == kNone) number[run[i]] = next++;
    group[i] = number[run[i]];
  }
}

}  // namespace flowmap
