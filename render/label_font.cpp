#include "render/label_font.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "scene/label_halo.h"

namespace flowmap {

namespace {

// Label vertices: the anchor as the position; in the colour, three integers of 24 bits:
//   red    corner x (15 bits) * 512 + corner y (9 bits): pixels from the label's origin
//   green  (texel s (12 bits) * 1024 + lowest inked x + 512 (10 bits)) * 4 + 0 (2 spare bits)
//   blue   -(1 + (texel t (12 bits) * 1024 + lowest inked y + 512 (10 bits)) * 4 + flags)
// A negative blue tells a label from anything else (colours are 0 to 1). Flag 1: the texture
// coordinate holds a move of the raster position, in pixels, made before the glyphs; flag 2: a
// piece of the white halo, whose image reaches labelHaloReach pixels beyond its piece's corner.
constexpr int kCornerXLimit = 1 << 15;
constexpr int kCornerYLimit = 1 << 9;
constexpr int kLowLimit = 512;
constexpr int kPenFlag = 1;
constexpr int kHaloFlag = 2;
static_assert(labelHaloReach == 2, "the label program moves halo quads by 2 pixels");

// Up to this many glyphs of a word, or digits of a number, share one atlas image, as long as
// the atlas is less than this full; beyond it, runs already kept are still used, and other
// glyphs go one by one. Three digits make a thousand images, which the atlas holds with ease.
constexpr std::size_t kWordRun = 12;
constexpr std::size_t kDigitRun = 3;
constexpr double kRunFill = 0.5;

// What glDrawPixels does with a label's pixel rectangle, in a vertex program: the raster
// position of the anchor, computed in the order and precision of the fixed-function transform
// (ftransform) and viewport; moved as glBitmap moves it; rounded half away from zero, as the
// pixel rectangle is placed; and no label when the anchor lies outside the clip volume, where
// the raster position is invalid. The quad then covers whole pixels, and its texture
// coordinates fall on texel centres. Anything that is not a label passes through as the
// fixed-function pipeline draws it, sampling an opaque texel so its colour stays.
const char* const kLabelProgram = R"(#version 120
uniform vec4 viewport;
uniform vec2 texelSize;
uniform vec2 whiteTexel;

float roundHalfAway(float v) {
  float f = floor(v);
  float d = v - f;
  return (d > 0.5 || (d == 0.5 && v >= 0.0)) ? f + 1.0 : f;
}

void main() {
  vec4 clip = ftransform();
  if (gl_Color.b >= 0.0) {
    gl_Position = clip;
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = vec4(whiteTexel, 0.0, 1.0);
    return;
  }
  float cornerX = floor(gl_Color.r / 512.0);
  float cornerY = gl_Color.r - cornerX * 512.0;
  float green = floor(gl_Color.g / 4.0);
  float s = floor(green / 1024.0);
  float lowX = green - s * 1024.0 - 512.0;
  float blue = -gl_Color.b - 1.0;
  float fields = floor(blue / 4.0);
  float flags = blue - fields * 4.0;
  float t = floor(fields / 1024.0);
  float lowY = fields - t * 1024.0 - 512.0;

  vec2 window = clip.xy / clip.w * (viewport.zw * 0.5) + (viewport.xy + viewport.zw * 0.5);
  if (flags == 1.0 || flags == 3.0) window = window + gl_MultiTexCoord0.xy;
  window = window + vec2(lowX, lowY);
  vec2 corner = vec2(roundHalfAway(window.x), roundHalfAway(window.y)) + vec2(cornerX, cornerY);
  bool halo = flags >= 2.0;
  if (halo) corner = corner - vec2(2.0);
  bool inside = all(lessThanEqual(abs(clip.xyz), vec3(clip.w)));
  gl_Position = inside ? vec4((corner - viewport.xy) / viewport.zw * 2.0 - 1.0, 0.0, 1.0)
                       : vec4(2.0, 2.0, 2.0, 1.0);
  gl_FrontColor = halo ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
  gl_TexCoord[0] = vec4(vec2(s, t) * texelSize, 0.0, 1.0);
}
)";

GLuint buildProgram() {
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(shader, 1, &kLabelProgram, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  GLuint program = 0;
  char log[1024] = "";
  if (compiled == GL_TRUE) {
    program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      glDeleteProgram(program);
      program = 0;
    }
  } else {
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  }
  glDeleteShader(shader);  // kept alive by the program
  if (program == 0) {
    std::fprintf(stderr, "flowmap: labels drawn as pixel rectangles: %s\n", log);
  }
  return program;
}

void labelState() {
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
}

// Moves the raster position by (dx, dy) pixels; inside a list glBitmap needs real data.
void moveRaster(float dx, float dy) {
  static const GLubyte empty = 0;
  glBitmap(1, 1, 0.0f, 0.0f, dx, dy, &empty);
}

bool wholePixel(const PlacedGlyph& p) {
  return p.x == std::floor(p.x) && p.y == std::floor(p.y) && std::fabs(p.x) < 1e6f &&
         std::fabs(p.y) < 1e6f;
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

LabelFont::LabelFont(std::unique_ptr<FontFace> face, int atlasSide)
    : face_(std::move(face)), atlas_(atlasSide) {}
LabelFont::~LabelFont() = default;

void beginLabel(int x, int y) {
  labelState();
  glRasterPos2i(x, y);
}

void beginLabelAt(float x, float y) {
  labelState();
  glRasterPos2f(x, y);
}

void endLabel() {
  glPopClientAttrib();
  glPopAttrib();
}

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

bool LabelFont::ensureProgram() {
  if (program_ != 0) return true;
  if (programFailed_) return false;
  // Beyond the widest viewport nothing of a label can ever show.
  GLint viewport[2] = {16384, 16384};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  maxWidth_ = std::min(static_cast<int>(viewport[0]), kCornerXLimit - 1);
  program_ = buildProgram();
  programFailed_ = program_ == 0;
  if (programFailed_) return false;
  viewportLocation_ = glGetUniformLocation(program_, "viewport");
  texelLocation_ = glGetUniformLocation(program_, "texelSize");
  whiteLocation_ = glGetUniformLocation(program_, "whiteTexel");
  atlas_.textureName();
  return true;
}

void LabelFont::beginLabels() {
  const bool atlas = ensureProgram();
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  if (!atlas) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, atlas_.textureName());
  // The coverage as alpha, with the colour the program gives.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glUseProgram(program_);
}

void LabelFont::endLabels() {
  if (program_ != 0) glUseProgram(0);
  glPopAttrib();
}

void LabelFont::drawLabel(const std::string& text, float x, float y, int size, bool halo) {
  record(text, size, x, y, nullptr, halo);
}

void LabelFont::drawLabelAt(const std::string& text, int size, float x, float y, float penX,
                            float penY, bool halo) {
  const float pen[2] = {penX, penY};
  record(text, size, x, y, pen, halo);
}

void LabelFont::record(const std::string& text, int size, float x, float y, const float* pen,
                       bool halo) {
  const std::vector<PlacedGlyph> glyphs = face_->layout(text, size);
  if (glyphs.empty()) return;
  int lowX = 0, lowY = 0;
  if (program_ == 0 || !plan(glyphs, size, lowX, lowY) || (halo && !planHalo())) {
    drawPixels(glyphs, x, y, pen, halo);
    return;
  }
  float flags = pen != nullptr ? static_cast<float>(kPenFlag) : 0.0f;
  const auto corner = [&](int cx, int cy, int s, int t) {
    glColor3f(static_cast<float>(cx * kCornerYLimit + cy),
              static_cast<float>((s * 1024 + lowX + kLowLimit) * 4),
              -(1.0f + static_cast<float>((t * 1024 + lowY + kLowLimit) * 4) + flags));
    if (pen != nullptr) glTexCoord2f(pen[0], pen[1]);
    glVertex2f(x, y);
  };
  const auto quads = [&](const std::vector<Piece>& pieces) {
    quads_ += static_cast<std::int64_t>(pieces.size());
    for (const Piece& p : pieces) {
      const GlyphAtlas::Entry& e = p.entry;
      corner(p.x, p.y, e.s, e.t);
      corner(p.x + e.width, p.y, e.s + e.width, e.t);
      corner(p.x + e.width, p.y + e.height, e.s + e.width, e.t + e.height);
      corner(p.x, p.y + e.height, e.s, e.t + e.height);
    }
  };
  glBegin(GL_QUADS);
  if (halo) {
    flags += static_cast<float>(kHaloFlag);
    quads(haloPieces_);
    flags -= static_cast<float>(kHaloFlag);
  }
  quads(pieces_);
  glEnd();
}

bool LabelFont::planHalo() {
  haloPieces_.clear();
  for (const Piece& p : pieces_) {
    const GlyphAtlas::Entry& e = p.entry;
    const std::uint64_t key = (static_cast<std::uint64_t>(e.s) << 40) |
                              (static_cast<std::uint64_t>(e.t) << 20) |
                              static_cast<std::uint64_t>(e.width);
    auto it = haloes_.find(key);
    if (it == haloes_.end()) {
      // The piece's coverage from the atlas's copy, grown into its halo.
      haloSource_.width = e.width;
      haloSource_.height = e.height;
      haloSource_.alpha.resize(static_cast<std::size_t>(e.width) * e.height);
      for (int row = 0; row < e.height; ++row) {
        for (int col = 0; col < e.width; ++col) {
          haloSource_.alpha[static_cast<std::size_t>(row) * e.width + col] =
              atlas_.texel(e.s + col, e.t + row);
        }
      }
      const LabelImage halo = labelHalo(haloSource_);
      const auto entry = atlas_.add(halo.width, halo.height, halo.alpha.data());
      if (!entry) return false;
      it = haloes_.emplace(key, *entry).first;
    }
    Piece h{it->second, p.x, p.y};
    // Cut where its piece is cut, at the widest viewport.
    h.entry.width = std::min(h.entry.width, std::max(0, maxWidth_ + labelHaloReach - p.x));
    if (p.y + h.entry.height >= kCornerYLimit || p.x + h.entry.width >= kCornerXLimit) {
      return false;
    }
    haloPieces_.push_back(h);
  }
  return true;
}

std::optional<GlyphAtlas::Entry> LabelFont::glyphEntry(const GlyphBitmap& glyph) {
  if (const auto it = glyphs_.find(&glyph); it != glyphs_.end()) return it->second;
  const auto entry = atlas_.add(glyph.width, glyph.rows, glyph.coverage.data());
  if (entry) glyphs_.emplace(&glyph, *entry);
  return entry;
}

std::optional<GlyphAtlas::Entry> LabelFont::composedEntry(const std::vector<PlacedGlyph>& members,
                                                          bool mayAdd) {
  // Named by its glyphs and where they stand from the lower-left corner of them all.
  float lowX = members[0].x, lowY = members[0].y;
  for (const PlacedGlyph& p : members) {
    lowX = std::min(lowX, p.x);
    lowY = std::min(lowY, p.y);
  }
  key_.clear();
  for (const PlacedGlyph& p : members) {
    const int at[2] = {static_cast<int>(p.x - lowX), static_cast<int>(p.y - lowY)};
    key_.append(reinterpret_cast<const char*>(&p.glyph), sizeof p.glyph);
    key_.append(reinterpret_cast<const char*>(at), sizeof at);
  }
  if (const auto it = composed_.find(key_); it != composed_.end()) return it->second;
  if (!mayAdd) return std::nullopt;
  const auto image = FontFace::compose(members, GlyphAtlas::kMaxSide);
  if (!image) return std::nullopt;
  const auto entry = atlas_.add(image->width, image->height, image->alpha.data());
  if (entry) composed_.emplace(key_, *entry);
  return entry;
}

const LabelFont::RunBreaks& LabelFont::runBreaks(int size) {
  auto [it, added] = runBreaks_.try_emplace(size);
  if (added) {
    for (const PlacedGlyph& p : face_->layout("0123456789", size))
      it->second.digits.insert(p.glyph);
    // Blank columns as wide as a space's advance part words; tabular digits do not kern.
    const auto apart = face_->layout("0 0", size), together = face_->layout("00", size);
    if (apart.size() == 2 && together.size() == 2) {
      it->second.space = std::max(1, static_cast<int>(std::lround(apart[1].x - together[1].x)));
    }
  }
  return it->second;
}

bool LabelFont::plan(const std::vector<PlacedGlyph>& glyphs, int size, int& lowX, int& lowY) {
  lowX = lowY = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!wholePixel(glyphs[i])) return false;
    const int gx = static_cast<int>(glyphs[i].x), gy = static_cast<int>(glyphs[i].y);
    lowX = i == 0 ? gx : std::min(lowX, gx);
    lowY = i == 0 ? gy : std::min(lowY, gy);
  }
  if (lowX < -kLowLimit || lowX >= kLowLimit || lowY < -kLowLimit || lowY >= kLowLimit) {
    return false;
  }

  // Units: glyphs that share pixel columns, in the order compose() blends them, left to right.
  FontFace::columnGroups(glyphs, group_);
  const std::uint32_t groups =
      glyphs.empty() ? 0 : *std::max_element(group_.begin(), group_.end()) + 1;
  units_.assign(groups, Unit{});
  for (std::size_t i = 0; i < glyphs.size(); ++i) ++units_[group_[i]].count;
  std::uint32_t next = 0;
  for (Unit& u : units_) {
    u.first = next;
    next += u.count;
    u.count = 0;
  }
  order_.resize(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    Unit& u = units_[group_[i]];
    const PlacedGlyph& p = glyphs[i];
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    u.x = u.count == 0 ? x : std::min(u.x, x);
    u.y = u.count == 0 ? y : std::min(u.y, y);
    u.right = u.count == 0 ? x + p.glyph->width : std::max(u.right, x + p.glyph->width);
    order_[u.first + u.count++] = static_cast<std::uint32_t>(i);
  }
  const auto left = [](const Unit& a, const Unit& b) { return a.x < b.x; };
  if (!std::is_sorted(units_.begin(), units_.end(), left)) {
    std::sort(units_.begin(), units_.end(), left);
  }

  pieces_.clear();
  const auto place = [&](const GlyphAtlas::Entry& entry, int x, int y) {
    Piece p{entry, x - lowX, y - lowY};
    // As the composed pixel rectangle, cut at the widest viewport.
    if (p.x >= maxWidth_) return true;
    p.entry.width = std::min(p.entry.width, maxWidth_ - p.x);
    if (p.y + p.entry.height >= kCornerYLimit) return false;
    pieces_.push_back(p);
    return true;
  };
  const auto gather = [&](std::size_t from, std::size_t to) {
    members_.clear();
    for (std::size_t u = from; u < to; ++u) {
      for (std::uint32_t k = 0; k < units_[u].count; ++k) {
        members_.push_back(glyphs[order_[units_[u].first + k]]);
      }
    }
  };
  // Runs that repeat share one image: fewer quads, while the atlas keeps room for single
  // glyphs. Runs are cut where names vary independently (at spaces, between letters and
  // digits, and every three digits), so a few thousand images serve any number of names.
  const bool roomForRuns = atlas_.fill() < kRunFill;
  const RunBreaks& breaks = runBreaks(size);
  const auto digit = [&](const Unit& unit) {
    return unit.count == 1 && breaks.digits.count(glyphs[order_[unit.first]].glyph) != 0;
  };
  for (std::size_t u = 0; u < units_.size();) {
    std::size_t end = u + 1;
    std::size_t count = units_[u].count;
    const bool digits = digit(units_[u]);
    int right = units_[u].right;
    while (end < units_.size() && digit(units_[end]) == digits &&
           units_[end].x - right < breaks.space &&
           count + units_[end].count <= (digits ? kDigitRun : kWordRun)) {
      count += units_[end].count;
      right = std::max(right, units_[end++].right);
    }
    if (end - u >= 2) {
      gather(u, end);
      int x = units_[u].x, y = units_[u].y;
      for (std::size_t k = u; k < end; ++k) y = std::min(y, units_[k].y);
      if (const auto entry = composedEntry(members_, roomForRuns)) {
        if (!place(*entry, x, y)) return false;
        u = end;
        continue;
      }
    }
    for (; u < end; ++u) {
      gather(u, u + 1);
      const auto entry =
          members_.size() == 1 ? glyphEntry(*members_[0].glyph) : composedEntry(members_, true);
      if (!entry || !place(*entry, units_[u].x, units_[u].y)) return false;
    }
  }
  return true;
}

namespace {

// The white halo of a label's coverage from the raster position at its pen, which it leaves
// there: white pixels with the halo's alpha, under the text drawn after it.
void drawHaloPixels(const LabelImage& text) {
  const LabelImage halo = labelHalo(text);
  std::vector<GLubyte> white(halo.alpha.size() * 2, 255);
  for (std::size_t i = 0; i < halo.alpha.size(); ++i) white[2 * i + 1] = halo.alpha[i];
  const auto x = static_cast<float>(halo.offsetX), y = static_cast<float>(halo.offsetY);
  moveRaster(x, y);
  glDrawPixels(halo.width, halo.height, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, white.data());
  moveRaster(-x, -y);
}

}  // namespace

void LabelFont::drawPixels(const std::vector<PlacedGlyph>& glyphs, float x, float y,
                           const float* pen, bool halo) {
  ++pixelLabels_;
  if (program_ != 0) glUseProgram(0);
  beginLabelAt(x, y);
  if (pen != nullptr) moveRaster(pen[0], pen[1]);
  // One composed pixel rectangle per label instead of one per glyph: each rectangle costs a
  // software renderer far more than its pixels. GL_ALPHA pixels are black with that alpha.
  if (const auto image = FontFace::compose(glyphs, maxWidth_)) {
    if (halo) drawHaloPixels(*image);
    moveRaster(static_cast<float>(image->offsetX), static_cast<float>(image->offsetY));
    glDrawPixels(image->width, image->height, GL_ALPHA, GL_UNSIGNED_BYTE, image->alpha.data());
  } else {
    // Glyphs between pixels: each glyph's halo at its nearest whole pixel, then the glyphs.
    for (const PlacedGlyph& p : glyphs) {
      if (!halo) break;
      drawHaloPixels({static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
                      p.glyph->width, p.glyph->rows, p.glyph->coverage});
    }
    drawGlyphsOneByOne(glyphs);
  }
  endLabel();
  if (program_ != 0) glUseProgram(program_);
}

void LabelFont::prepareReplay() {
  if (!ensureProgram()) return;
  atlas_.upload();
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(program_);
  glUniform4f(viewportLocation_, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
              static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
  const float w = static_cast<float>(atlas_.width()), h = static_cast<float>(atlas_.height());
  glUniform2f(texelLocation_, 1.0f / w, 1.0f / h);
  const GlyphAtlas::Entry& white = atlas_.white();
  glUniform2f(whiteLocation_, (static_cast<float>(white.s) + 0.5f) / w,
              (static_cast<float>(white.t) + 0.5f) / h);
  glUseProgram(static_cast<GLuint>(previous));
}

void LabelFont::release() {
  atlas_.release();
  if (program_ != 0) glDeleteProgram(program_);
  program_ = 0;
  programFailed_ = false;
}

}  // namespace flowmap
