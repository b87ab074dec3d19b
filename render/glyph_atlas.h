#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace flowmap {

// Tightly packed rows for glTexImage/glTexSubImage/glBitmap, whatever the caller left in the
// unpack state (callers that must leave it as it was push GL_CLIENT_PIXEL_STORE_BIT first).
void setUnpackState();

// Coverage images for labels (glyphs, and glyphs composed where they share pixel columns) in
// one GL_ALPHA8 texture, packed in shelves. Vertices name whole texels, which never move: the
// atlas grows by doubling its size, so lists compiled earlier stay valid. Images are added on
// the CPU copy while a list is compiled and reach the texture in upload(), outside any list (a
// texture upload inside a list would be recorded into it, not done).
class GlyphAtlas {
 public:
  // An image's lower-left texel and its size; rows go up from there.
  struct Entry {
    int s = 0;
    int t = 0;
    int width = 0;
    int height = 0;
  };
  // Largest side: texel positions must fit the fields of a label vertex. Every image keeps a
  // texel of space on its right and above it, so no texel position reaches kMaxSide.
  static constexpr int kMaxSide = 4096;

  // An atlas that grows up to maxSide texels square (a power of two, at most kMaxSide).
  explicit GlyphAtlas(int maxSide = kMaxSide);
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;
  ~GlyphAtlas() = default;

  // Packs an image of width x height coverage bytes (rows bottom-up); nothing when it cannot
  // fit in the largest atlas.
  std::optional<Entry> add(int width, int height, const std::uint8_t* coverage);
  // One opaque texel, for geometry that is drawn textured but must keep its own colour.
  const Entry& white() const { return white_; }

  // Creates the texture when there is none and copies in what changed; the context current.
  void upload();
  // The texture's name, made on first use (a name can be made while a list is compiled; its
  // storage comes with upload()).
  unsigned int textureName();
  // The coverage at texel (s, t) of the CPU copy.
  std::uint8_t texel(int s, int t) const {
    return pixels_[static_cast<std::size_t>(t) * width_ + s];
  }
  // The share of the largest atlas that is taken.
  double fill() const;
  int width() const { return width_; }
  int height() const { return height_; }
  // Deletes the texture (the context is about to go); the images stay for a new context.
  void release();

 private:
  struct Shelf {
    int y;
    int height;
    int x;
  };
  bool grow();

  int maxSide_;
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;  // rows bottom-up
  std::vector<Shelf> shelves_;
  int top_ = 0;  // first row above every shelf
  Entry white_;
  unsigned int texture_ = 0;
  int textureWidth_ = 0;  // the texture's size, 0 before it exists
  int textureHeight_ = 0;
  int dirtyLow_ = 0;  // rows changed since the last upload: [dirtyLow_, dirtyHigh_)
  int dirtyHigh_ = 0;
};

}  // namespace flowmap
