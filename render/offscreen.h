#pragma once

#include <memory>
#include <optional>
#include <string>

#include "scene/basemap_layer.h"
#include "scene/image.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/view_box.h"

namespace flowmap {

// What a headless render reports besides the picture.
struct RenderReport {
  // The first GL error seen while compiling the display list, and while replaying it
  // (GL_NO_ERROR, 0, when there was none).
  unsigned compileError = 0;
  unsigned replayError = 0;
  // Whether labels were drawn (a font was found).
  bool labelsDrawn = false;
};

// A current OpenGL compatibility context drawing into an offscreen framebuffer of a fixed
// size, on Mesa's surfaceless EGL platform (no display server). One at a time per thread.
class OffscreenContext {
 public:
  // Null, with a message in error, when no such context can be made. The framebuffer has
  // samples samples per pixel when the implementation offers them (pictures use 4, for
  // strokes thinner than a pixel), else one, as the viewer's window has.
  static std::unique_ptr<OffscreenContext> create(int width, int height, std::string& error,
                                                  int samples = 4);
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;
  ~OffscreenContext();

  // Loads the orthographic projection of the box (near -10, far 10), an identity model-view
  // matrix and the full viewport, as the view does on a resize.
  void setProjection(const ViewBox& box);
  // The framebuffer's pixels, top row first.
  Image readPixels() const;
  int width() const;
  int height() const;

 private:
  struct Impl;
  explicit OffscreenContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Renders a scene into an offscreen framebuffer of the given size through EGL (Mesa's
// surfaceless platform, no display server), via the same display list the viewer compiles:
// white background, the view box as the orthographic projection, the basemap (when given)
// under the scene. Overlays (labels as placed for this size and box, the legend) are drawn over
// it as the view draws them. Returns the picture, or an error message in error.
std::optional<Image> renderOffscreen(const Scene& scene, const ViewBox& box, int width, int height,
                                     std::string& error, RenderReport* report = nullptr,
                                     const Overlays& overlays = {},
                                     const BasemapLayer* basemap = nullptr);

}  // namespace flowmap
