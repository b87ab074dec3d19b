#pragma once

#include <memory>

#include "render/label_font.h"
#include "scene/scene.h"
#include "scene/stroke_detail.h"

namespace flowmap {

// initializeGL's state: blend on with SRC_ALPHA/ONE_MINUS_SRC_ALPHA, point and polygon
// smoothing, polygon smooth hint NICEST.
void initializeGLState();

// BoundingBox::draw: one filled quad in the box colour.
void drawBox(const BoxItem& item);

// drawFlowStroke: one GL_QUAD_STRIP of 41 cross-sections in the stroke colour.
void drawFlowStroke(const Stroke& stroke);

// The same at the level of detail of a picture whose pixel scale is at most detail: only the
// cross-sections chooseStrokeDetail keeps within kDetailTolerance pixels, and a stroke that
// fits inside one pixel through drawStrokeBelowPixel. A zero scale draws full detail.
inline constexpr float kDetailTolerance = 0.5f;
void drawFlowStroke(const Stroke& stroke, PixelScale detail);

// How a stroke that fits inside one pixel is drawn: its two end cross-sections, a quad.
void drawStrokeBelowPixel(const std::array<StrokePair, strokeSections>& pairs);

// Issues the whole scene in immediate mode (boxes, then strokes and labels in order); meant to
// be called between glNewList(list, GL_COMPILE) and glEndList(). font may be null (no labels).
// Strokes at the level of detail for the pixel scale detail; zero (the default) is full.
void drawScene(const Scene& scene, LabelFont* font, PixelScale detail = {});

// The one place where a scene becomes OpenGL: it sets up the context's state and font,
// compiles a scene into its display list and replays that list. The view and the offscreen
// picture both draw through it. Every call needs the context current; the list and the font
// belong to that context.
class SceneRenderer {
 public:
  SceneRenderer() = default;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // A new context: GL state, then the label font. Whatever the old context held is gone.
  void initialize();
  // Records the scene into the display list, replacing what it held, at the level of detail
  // for pixel scales up to detail (zero: full detail, as pictures for files have).
  void compile(const Scene& scene, PixelScale detail = {});
  // Calls the display list; nothing before the first compile.
  void replay() const;
  // Deletes the list and the font; the context is about to go.
  void release();

  unsigned int displayList() const { return displayList_; }
  bool hasFont() const { return font_ != nullptr; }

 private:
  std::unique_ptr<LabelFont> font_;
  unsigned int displayList_ = 0;
};

}  // namespace flowmap
