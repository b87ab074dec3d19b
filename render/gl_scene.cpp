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

// One rendered glyph: black pixels whose alpha is the coverage, rows bottom-up as
// glDrawPixels reads them, with its offset from the pen and its advance (pixels).
struct Glyph {
  int width = 0;
  int rows = 0;
  float left = 0.0f;
  float bottom = 0.0f;
  float advance = 0.0f;
  std::vector<GLubyte> rgba;
  // The pixels recorded once into a list of their own, called by every label that uses the
  // glyph: recording a copy of the pixels per occurrence made compiling a large map slow.
  GLuint list = 0;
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

struct LabelFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  int size = 0;
  // Rendered glyphs by face size and character: the scene is compiled again on every width
  // or box change, and names repeat their letters.
  std::map<std::pair<int, char32_t>, Glyph> glyphs;

  ~Impl() {
    // The lists belong to the context that is current now (the view releases the font with
    // its context current); without one this does nothing.
    for (auto& [key, g] : glyphs) {
      if (g.list != 0) glDeleteLists(g.list, 1);
    }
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

void LabelFont::prepareGlyphs(const std::string& text, int size) {
  Impl& font = *impl_;
  font.setSize(size);
  FT_Select_Charmap(font.face, FT_ENCODING_UNICODE);
  for (const char32_t cp : decodeName(text)) {
    Glyph& g = font.glyph(cp);
    if (g.list != 0 || g.width <= 0 || g.rows <= 0) continue;
    const GLuint list = glGenLists(1);
    if (list == 0) continue;  // no list to spare: the label records the pixels itself
    // Pixels are unpacked when the list is compiled, so the unpack state is set here.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    setUnpackState();
    glNewList(list, GL_COMPILE);
    glDrawPixels(g.width, g.rows, GL_RGBA, GL_UNSIGNED_BYTE, g.rgba.data());
    glEndList();
    glPopClientAttrib();
    g.list = list;
  }
}

void LabelFont::drawLabel(const std::string& text, int x, int y, int size) {
  Impl& font = *impl_;
  font.setSize(size);
  FT_Select_Charmap(font.face, FT_ENCODING_UNICODE);
  // Everything a replay depends on is set inside the list and restored after it.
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

  // glBitmap moves the raster position; inside a list it needs real (empty) bitmap data.
  static const GLubyte empty = 0;
  float pending = 0.0f;  // how far the pen is ahead of the raster position
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(font.face);
  for (const char32_t cp : decodeName(text)) {
    const FT_UInt index = FT_Get_Char_Index(font.face, cp);
    if (kerning && previous != 0 && index != 0) {
      FT_Vector delta{};
      FT_Get_Kerning(font.face, previous, index, FT_KERNING_DEFAULT, &delta);
      pending += static_cast<float>(delta.x) / 64.0f;
    }
    previous = index;
    const Glyph& g = font.glyph(cp);
    if (g.width > 0 && g.rows > 0) {
      glBitmap(1, 1, 0.0f, 0.0f, pending + g.left, g.bottom, &empty);
      if (g.list != 0) {
        glCallList(g.list);
      } else {
        glDrawPixels(g.width, g.rows, GL_RGBA, GL_UNSIGNED_BYTE, g.rgba.data());
      }
      glBitmap(1, 1, 0.0f, 0.0f, g.advance - g.left, -g.bottom, &empty);
      pending = 0.0f;
    } else {
      pending += g.advance;
    }
  }
  glPopClientAttrib();
  glPopAttrib();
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
  for (const StrokePair& pair : pairs) {
    glColor3f(strokeColor[0], strokeColor[1], strokeColor[2]);
    glVertex2f(pair.left.x, pair.left.y);
    glVertex2f(pair.right.x, pair.right.y);
  }
  glEnd();
}

void prepareScene(const Scene& scene, LabelFont* font) {
  if (font == nullptr) return;
  for (const Label& label : scene.labels) font->prepareGlyphs(label.text, label.size);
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
