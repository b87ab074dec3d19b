#include "render/gl_scene.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "render/stroke_geometry.h"
#include "render/text_codec.h"

namespace flowmap {

void initializeGLState() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
}

namespace {

constexpr const char* kFontPath = "./fonts/verdana.ttf";
constexpr const char* kFontFamily = "Verdana";

// A whole label's coverage, composed from its glyphs: one pixel rectangle per label instead
// of one per glyph, since each rectangle costs a software renderer far more than its pixels.
struct LabelImage {
  int offsetX = 0;  // lower-left corner from the anchor, pixels
  int offsetY = 0;
  int width = 0;
  int height = 0;
  std::vector<GLubyte> alpha;  // rows bottom-up; drawn as GL_ALPHA, so the ink is black
};

// Tightly packed rows, whatever the caller left in the unpack state.
void setUnpackState() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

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

// One rendered glyph: black pixels whose alpha is the coverage, rows bottom-up as
// glDrawPixels reads them, with its offset from the pen and its advance (pixels).
struct LabelFont::Glyph {
  int width = 0;
  int rows = 0;
  float left = 0.0f;
  float bottom = 0.0f;
  float advance = 0.0f;
  std::vector<GLubyte> rgba;
};

struct LabelFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  int size = 0;
  // Rendered glyphs by face size and character: the scene is compiled again on every width
  // or box change, and names repeat their letters.
  std::map<std::pair<int, char32_t>, Glyph> glyphs;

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

  Glyph& glyph(char32_t cp) {
    const auto key = std::make_pair(size, cp);
    if (const auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    Glyph& g = glyphs[key];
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
    g.rgba.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows) * 4, 0);
    for (int row = 0; row < g.rows; ++row) {
      const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      GLubyte* target =
          g.rgba.data() + static_cast<std::size_t>(g.rows - 1 - row) * g.width * 4;  // flip
      for (int x = 0; x < g.width; ++x) {
        unsigned coverage;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          coverage = (source[x >> 3] & (0x80 >> (x & 7))) ? 255u : 0u;
        } else {
          coverage = source[x] * 255u / (bitmap.num_grays - 1u);
        }
        target[x * 4 + 3] = static_cast<GLubyte>(coverage);  // colour stays black
      }
    }
    return g;
  }
};

LabelFont::LabelFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LabelFont::~LabelFont() = default;

const std::string& LabelFont::path() const {
  return impl_->path;
}

std::unique_ptr<LabelFont> LabelFont::fromFile(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(impl->face)) return nullptr;
  FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
  impl->path = path;
  return std::unique_ptr<LabelFont>(new LabelFont(std::move(impl)));
}

std::unique_ptr<LabelFont> LabelFont::createFont() {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(kFontPath, ignored)) {
    if (auto font = fromFile(kFontPath)) return font;
  }
  const std::string matched = fontconfigMatch(kFontFamily);
  if (!matched.empty()) return fromFile(matched);
  return nullptr;
}

namespace {

// Everything a replay depends on is set inside the list and restored after it.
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

// glBitmap moves the raster position; inside a list it needs real (empty) bitmap data.
void moveRaster(float dx, float dy) {
  static const GLubyte empty = 0;
  glBitmap(1, 1, 0.0f, 0.0f, dx, dy, &empty);
}

}  // namespace

std::vector<LabelFont::Placement> LabelFont::place(const std::string& text, int size) {
  Impl& font = *impl_;
  font.setSize(size);
  FT_Select_Charmap(font.face, FT_ENCODING_UNICODE);
  std::vector<Placement> placements;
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
    const Glyph& g = font.glyph(cp);
    if (g.width > 0 && g.rows > 0) placements.push_back({&g, pen + g.left, g.bottom});
    pen += g.advance;
  }
  return placements;
}

void LabelFont::drawLabelGlyphByGlyph(const std::string& text, int x, int y, int size) {
  beginLabel(x, y);
  drawGlyphs(place(text, size));
  endLabel();
}

void LabelFont::drawGlyphs(const std::vector<Placement>& placements) {
  Vec2 at{0.0f, 0.0f};  // the raster position, from the anchor
  for (const Placement& p : placements) {
    moveRaster(p.x - at.x, p.y - at.y);
    glDrawPixels(p.glyph->width, p.glyph->rows, GL_RGBA, GL_UNSIGNED_BYTE, p.glyph->rgba.data());
    at = {p.x, p.y};
  }
}

void LabelFont::drawLabel(const std::string& text, int x, int y, int size) {
  const std::vector<Placement> placements = place(text, size);
  beginLabel(x, y);
  // Glyphs stand on whole pixels from the anchor (hinted advances and kerning), so one
  // composed rectangle covers exactly the pixels the glyphs would, each with the same ink.
  // Beyond the widest viewport nothing of a label can ever show.
  GLint viewport[2] = {16384, 16384};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  bool whole = true;
  int lowX = 0, lowY = 0, highX = 0, highY = 0;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const Placement& p = placements[i];
    whole = whole && p.x == std::floor(p.x) && p.y == std::floor(p.y) && std::fabs(p.x) < 1e6f &&
            std::fabs(p.y) < 1e6f;
    if (!whole) break;
    const int gx = static_cast<int>(p.x), gy = static_cast<int>(p.y);
    if (i == 0) lowX = gx, lowY = gy, highX = gx, highY = gy;
    lowX = std::min(lowX, gx);
    lowY = std::min(lowY, gy);
    highX = std::max(highX, gx + p.glyph->width);
    highY = std::max(highY, gy + p.glyph->rows);
  }
  if (!whole) {
    drawGlyphs(placements);
  } else if (!placements.empty()) {
    LabelImage image;
    image.offsetX = lowX;
    image.offsetY = lowY;
    image.width = std::min(highX - lowX, static_cast<int>(viewport[0]));
    image.height = highY - lowY;
    image.alpha.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (const Placement& p : placements) {
      const int gx = static_cast<int>(p.x) - lowX, gy = static_cast<int>(p.y) - lowY;
      for (int row = 0; row < p.glyph->rows; ++row) {
        GLubyte* target = image.alpha.data() + static_cast<std::size_t>(gy + row) * image.width;
        const GLubyte* source =
            p.glyph->rgba.data() + static_cast<std::size_t>(row) * p.glyph->width * 4;
        for (int col = 0; col < p.glyph->width && gx + col < image.width; ++col) {
          // Ink over ink, as blending the glyphs one after another would leave it.
          const unsigned a = source[col * 4 + 3];
          const unsigned b = target[gx + col];
          target[gx + col] = static_cast<GLubyte>(a + b - (a * b + 127) / 255);
        }
      }
    }
    moveRaster(static_cast<float>(image.offsetX), static_cast<float>(image.offsetY));
    glDrawPixels(image.width, image.height, GL_ALPHA, GL_UNSIGNED_BYTE, image.alpha.data());
  }
  endLabel();
}

void drawBox(const BoxItem& item) {
  glColor4f(item.rgba[0], item.rgba[1], item.rgba[2], item.rgba[3]);
  // BoundingBox::draw: all attributes saved, one quad counter-clockwise from the lower left.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  const BoundingBox& b = item.box;
  glBegin(GL_QUADS);
  glVertex2f(b.centerX() - b.halfWidth(), b.centerY() - b.halfHeight());
  glVertex2f(b.centerX() + b.halfWidth(), b.centerY() - b.halfHeight());
  glVertex2f(b.centerX() + b.halfWidth(), b.centerY() + b.halfHeight());
  glVertex2f(b.centerX() - b.halfWidth(), b.centerY() + b.halfHeight());
  glEnd();
  glPopAttrib();
}

void drawFlowStroke(const Stroke& stroke) {
  std::array<StrokePair, strokeSections> pairs;
  if (!tessellateStroke(stroke, pairs)) return;
  glBegin(GL_QUAD_STRIP);
  // Every cross-section has the same colour: set once, it is current for all of them, and a
  // display list of a large map compiles in half the time it takes with 41 colour commands.
  glColor3f(strokeColor[0], strokeColor[1], strokeColor[2]);
  for (const StrokePair& pair : pairs) {
    glVertex2f(pair.left.x, pair.left.y);
    glVertex2f(pair.right.x, pair.right.y);
  }
  glEnd();
}

void drawScene(const Scene& scene, LabelFont* font) {
  for (const BoxItem& item : scene.boxes) drawBox(item);
  for (const Scene::Item& item : scene.order) {
    if (item.type == Scene::Item::Type::Stroke) {
      drawFlowStroke(scene.strokes[item.index]);
    } else if (font != nullptr) {
      const Label& label = scene.labels[item.index];
      glColor3f(0.0f, 0.0f, 0.0f);
      font->drawLabel(label.text, label.x, label.y, label.size);
    }
  }
}

}  // namespace flowmap
