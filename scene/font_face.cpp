#include "scene/font_face.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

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

// Whether a name must be shaped and put in visual order, or can be set one character after
// another with the face's kerning, as left-to-right text of the alphabets without joining or
// reordering is. Keeping such names on that path keeps their pixels as they always were.
bool needsShaping(const std::u32string& text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (const char32_t c : text) {
    if (c < 0x0300) continue;  // Latin, with its extensions and spacing modifiers
    const FriBidiCharType type = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type)) return true;
    switch (hb_unicode_general_category(unicode, c)) {
      case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
      default:
        break;
    }
    const hb_script_t script = hb_unicode_script(unicode, c);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_LATIN && script != HB_SCRIPT_GREEK &&
        script != HB_SCRIPT_CYRILLIC) {
      return true;
    }
  }
  return false;
}

// A stretch of a name in one script and at one bidi level: what the shaper takes at once.
struct TextRun {
  std::size_t start;
  std::size_t end;
  FriBidiLevel level;
  hb_script_t script;
};

// The runs of text in the order they are drawn, left to right. FriBidi resolves the levels;
// lines are single, so the reordering of whole runs by level (L2) is done here.
std::vector<TextRun> visualRuns(const std::u32string& text) {
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size(), 0);
  fribidi_get_bidi_types(chars, n, types.data());
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;  // from the name's first strong character
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                          levels.data()) == 0) {
    std::fill(levels.begin(), levels.end(), FriBidiLevel{0});
    direction = FRIBIDI_PAR_LTR;
  }
  // Spaces and controls at the end take the paragraph's level (L1).
  const FriBidiLevel paragraph = FRIBIDI_DIR_TO_LEVEL(direction);
  for (std::size_t i = text.size(); i > 0; --i) {
    const FriBidiCharType type = types[i - 1];
    if (!FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(type) && !FRIBIDI_IS_ISOLATE(type)) break;
    levels[i - 1] = paragraph;
  }
  // Marks and common characters belong to the script around them.
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
  hb_script_t current = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const hb_script_t script = hb_unicode_script(unicode, text[i]);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
        script != HB_SCRIPT_UNKNOWN) {
      if (current == HB_SCRIPT_COMMON) std::fill(scripts.begin(), scripts.begin() + i, script);
      current = script;
    }
    scripts[i] = current;
  }
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (runs.empty() || levels[i] != runs.back().level || scripts[i] != runs.back().script) {
      runs.push_back({i, i, levels[i], scripts[i]});
    }
    runs.back().end = i + 1;
  }
  // From the highest level down to the lowest odd one, reverse every sequence of runs at that
  // level or above (L2).
  int highest = 0, lowestOdd = 255;
  for (const TextRun& run : runs) {
    highest = std::max(highest, static_cast<int>(run.level));
    if (run.level % 2 == 1) lowestOdd = std::min(lowestOdd, static_cast<int>(run.level));
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (auto first = runs.begin(); first != runs.end();) {
      if (first->level < level) {
        ++first;
        continue;
      }
      auto last = first;
      while (last != runs.end() && last->level >= level) ++last;
      std::reverse(first, last);
      first = last;
    }
  }
  return runs;
}

}  // namespace

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  int size = 0;
  // Rendered glyphs by face size and glyph index: scenes are laid out again on every width or
  // box change, and names repeat their letters. A map keeps every glyph where it is.
  std::map<std::pair<int, FT_UInt>, GlyphBitmap> glyphs;
  // The shaper over the same face, made for the first name that needs it.
  hb_font_t* shaper = nullptr;
  hb_buffer_t* buffer = nullptr;
  int shaperSize = 0;

  ~Impl() {
    if (buffer != nullptr) hb_buffer_destroy(buffer);
    if (shaper != nullptr) hb_font_destroy(shaper);
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  void setSize(int pixels) {
    if (pixels == size) return;
    // A face size at 72 dots per inch: the em is that many pixels.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels) * 64, 72, 72);
    size = pixels;
  }

  // The shaper at the face's current size.
  hb_font_t* shaperAtSize() {
    if (shaper == nullptr) {
      shaper = hb_ft_font_create_referenced(face);
      // Hinted advances, as the glyphs are rendered: whole pixels between letters.
      hb_ft_font_set_load_flags(shaper, FT_LOAD_DEFAULT);
      buffer = hb_buffer_create();
      shaperSize = size;
    } else if (shaperSize != size) {
      hb_ft_font_changed(shaper);
      shaperSize = size;
    }
    return shaper;
  }

  const GlyphBitmap& glyph(FT_UInt index) {
    const auto key = std::make_pair(size, index);
    if (const auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    GlyphBitmap& g = glyphs[key];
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
  const std::u32string name = decodeName(text);
  if (needsShaping(name)) return shapedLayout(name);
  std::vector<PlacedGlyph> placements;
  float pen = 0.0f;
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(font.face);
  for (const char32_t cp : name) {
    const FT_UInt index = FT_Get_Char_Index(font.face, cp);
    if (kerning && previous != 0 && index != 0) {
      FT_Vector delta{};
      FT_Get_Kerning(font.face, previous, index, FT_KERNING_DEFAULT, &delta);
      pen += static_cast<float>(delta.x) / 64.0f;
    }
    previous = index;
    const GlyphBitmap& g = font.glyph(index);
    if (g.width > 0 && g.rows > 0) placements.push_back({&g, pen + g.left, g.bottom});
    pen += g.advance;
  }
  return placements;
}

std::vector<PlacedGlyph> FontFace::shapedLayout(const std::u32string& name) {
  Impl& font = *impl_;
  hb_font_t* shaper = font.shaperAtSize();
  hb_buffer_t* buffer = font.buffer;
  std::vector<PlacedGlyph> placements;
  // The pen in 1/64 pixels; each glyph's origin is rounded to a whole pixel, so glyphs stay on
  // the pixel grid as hinted ones do.
  std::int64_t pen = 0;
  const auto pixels = [](std::int64_t units) {
    return static_cast<float>((units + 32) >> 6);  // to the nearest pixel, halves up
  };
  for (const TextRun& run : visualRuns(name)) {
    hb_buffer_clear_contents(buffer);
    // The whole name as context, so letters join across the ends of a run.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(name.data()),
                        static_cast<int>(name.size()), static_cast<unsigned>(run.start),
                        static_cast<int>(run.end - run.start));
    hb_buffer_set_direction(buffer, run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // No language: the picture must not follow the locale the program runs in.
    hb_buffer_set_script(buffer, run.script);
    hb_shape(shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Glyphs come in visual order, left to right, in either direction.
    for (unsigned i = 0; i < count; ++i) {
      const GlyphBitmap& g = font.glyph(infos[i].codepoint);
      if (g.width > 0 && g.rows > 0) {
        placements.push_back({&g, pixels(pen + positions[i].x_offset) + g.left,
                              pixels(positions[i].y_offset) + g.bottom});
      }
      pen += positions[i].x_advance;
    }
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
