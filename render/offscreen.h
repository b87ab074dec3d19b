#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/scene.h"
#include "render/view_box.h"

namespace flowmap {

class LabelFont;

// RGBA pixels, 8 bits per channel, rows from the top of the picture down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// What a headless render reports besides the picture.
struct RenderReport {
  // The first GL error seen while compiling the display list, and while replaying it
  // (GL_NO_ERROR, 0, when there was none).
  unsigned compileError = 0;
  unsigned replayError = 0;
  // Whether labels were drawn (a font was found).
  bool labelsDrawn = false;
};

// Renders a scene into an offscreen framebuffer of the given size through EGL (Mesa's
// surfaceless platform, no display server), via the same display list the viewer compiles:
// white background, the view box as the orthographic projection. Returns the picture, or an
// error message in error.
std::optional<Image> renderOffscreen(const Scene& scene, const ViewBox& box, int width, int height,
                                     std::string& error, RenderReport* report = nullptr);

// Appends an image as an 8-bit RGBA PNG file's bytes; false when libpng fails.
bool encodePng(const Image& image, std::string& out);

// Reads an 8-bit RGBA (or RGB/grey, converted) PNG; returns an error message on failure.
std::optional<std::string> readPng(const std::string& path, Image& image);

}  // namespace flowmap
