/*
 * Packs coverage images into one byte-per-texel grid in shelves and mirrors that grid to an alpha
 * texture. add() puts an image on a fitting shelf or opens a new shelf at top_, and calls grow()
 * to double the grid when neither works; it also widens the range of changed rows. upload() then
 * sends the whole grid after a size change, or only the changed rows, and clears the range. The
 * constructor adds a 1x1 opaque image first, so it lands at texel (0, 0). release() drops only the
 * GL texture and keeps the pixels and shelves for a later upload.
 */
#include "render/glyph_atlas.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

namespace flowmap {

namespace {

constexpr int kStartSide = 512;
// A shelf takes images up to this many rows lower than itself, so glyphs of one face size,
// which differ by a few rows, share shelves.
constexpr int kShelfSlack = 4;

}  // namespace

void setUnpackState() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

// maxSide_ is clamped to kMaxSide and the start side to maxSide_, so an atlas smaller than 512
// starts at full size and never grows.
GlyphAtlas::GlyphAtlas(int maxSide)
    : maxSide_(std::min(maxSide, kMaxSide)),
      width_(std::min(kStartSide, maxSide_)),
      height_(width_),
      pixels_(static_cast<std::size_t>(width_) * height_, 0) {
  static const std::uint8_t opaque = 255;
  white_ = *add(1, 1, &opaque);
}

bool GlyphAtlas::grow() {
  // Width and height stay equal, so checking the width is enough; with maxSide_ a power of two,
  // doubling from 512 reaches it exactly (512, 1024, 2048, 4096).
  if (width_ >= maxSide_) return false;
  const int width = width_ * 2, height = height_ * 2;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 0);
  // Each old row keeps its row and column index in the wider buffer, so every Entry handed out
  // still names the same texels.
  for (int row = 0; row < height_; ++row) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * width,
                pixels_.data() + static_cast<std::size_t>(row) * width_, width_);
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  return true;
}

std::optional<GlyphAtlas::Entry> GlyphAtlas::add(int width, int height,
                                                 const std::uint8_t* coverage) {
  // A side equal to maxSide_ is refused because the spacing texel would need maxSide_ + 1.
  if (width <= 0 || height <= 0 || width >= maxSide_ || height >= maxSide_) return std::nullopt;
  // One texel of space on the right and above each image.
  const int needX = width + 1, needY = height + 1;
  for (;;) {
    Shelf* shelf = nullptr;
    for (Shelf& s : shelves_) {
      // First fit: a 10-row image (needY 11) takes a shelf of 11 to 15 rows that still has room in
      // width.
      if (s.height >= needY && s.height <= needY + kShelfSlack && s.x + needX <= width_) {
        shelf = &s;
        break;
      }
    }
    // Without a shelf or room for a new one, the code grows and repeats the whole search, because
    // the doubled width also frees space on old shelves.
    if (shelf == nullptr && needX <= width_ && top_ + needY <= height_) {
      shelves_.push_back({top_, needY, 0});
      top_ += needY;
      shelf = &shelves_.back();
    }
    if (shelf != nullptr) {
      const Entry entry{shelf->x, shelf->y, width, height};
      shelf->x += needX;
      for (int row = 0; row < height; ++row) {
        std::memcpy(pixels_.data() + static_cast<std::size_t>(entry.t + row) * width_ + entry.s,
                    coverage + static_cast<std::size_t>(row) * width, width);
      }
      // An empty range (low equal to high) is replaced rather than merged, so it is not stretched
      // down to row 0.
      if (dirtyLow_ == dirtyHigh_) {
        dirtyLow_ = entry.t;
        dirtyHigh_ = entry.t + height;
      } else {
        dirtyLow_ = std::min(dirtyLow_, entry.t);
        dirtyHigh_ = std::max(dirtyHigh_, entry.t + height);
      }
      return entry;
    }
    // The loop ends only by placing the image or when grow() refuses at maxSide_.
    if (!grow()) return std::nullopt;
  }
}

// Every row below top_ counts as used. For example, top_ 256 in a 512-wide atlas with maxSide_
// 4096 gives 131072 / 16777216, about 0.0078.
double GlyphAtlas::fill() const {
  // Shelves span the atlas's width.
  return static_cast<double>(top_) * width_ / (static_cast<double>(maxSide_) * maxSide_);
}

unsigned int GlyphAtlas::textureName() {
  if (texture_ == 0) glGenTextures(1, &texture_);
  return texture_;
}

void GlyphAtlas::upload() {
  // The first upload counts as a resize because textureWidth_ starts at 0.
  const bool resized = textureWidth_ != width_ || textureHeight_ != height_;
  if (!resized && dirtyLow_ == dirtyHigh_) return;
  // Binding and pixel-store state are pushed so the caller's state survives.
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  setUnpackState();
  glBindTexture(GL_TEXTURE_2D, textureName());
  if (resized) {
    // Same name, larger storage: lists bind the texture by name.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width_, height_, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 pixels_.data());
    // Texels are drawn one to one on pixels: no filtering, no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    textureWidth_ = width_;
    textureHeight_ = height_;
  } else {
    // Rows are contiguous in pixels_, so one offset selects full-width rows dirtyLow_ to
    // dirtyHigh_.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyLow_, width_, dirtyHigh_ - dirtyLow_, GL_ALPHA,
                    GL_UNSIGNED_BYTE,
                    pixels_.data() + static_cast<std::size_t>(dirtyLow_) * width_);
  }
  glPopClientAttrib();
  glPopAttrib();
  dirtyLow_ = dirtyHigh_ = 0;
}

void GlyphAtlas::release() {
  // Resetting textureWidth_ makes the next upload rebuild storage from pixels_.
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  texture_ = 0;
  textureWidth_ = textureHeight_ = 0;
}

}  // namespace flowmap
