#pragma once

#include <memory>
#include <span>

#include "render/label_font.h"
#include "scene/scene.h"
#include "scene/stroke_geometry.h"

namespace flowmap {

// initializeGL's state: blend on with SRC_ALPHA/ONE_MINUS_SRC_ALPHA, point and polygon
// smoothing, polygon smooth hint NICEST.
void initializeGLState();

// BoundingBox::draw: one filled quad in the box colour.
void drawBox(const BoxItem& item);

// drawFlowStroke: one GL_QUAD_STRIP of 41 cross-sections in the stroke colour.
void drawFlowStroke(const Stroke& stroke);

// The hairline through the points: one-pixel line segments from each point to the next, in
// the current colour. Lines keep their pixel width whatever the projection, so under the
// ribbons it keeps a stroke thinner than a pixel (which the software rasteriser breaks into
// dots, and multisampling fades to pink) visible. emitHairline issues only the vertices, for
// a caller that batches many inside one glBegin(GL_LINES) and glEnd().
void drawHairline(std::span<const Vec2> points);
void emitHairline(std::span<const Vec2> points);
// A stroke's hairline along its centre line, the spline at its 41 cross-sections; vertices
// only, inside glBegin(GL_LINES).
void emitStrokeHairline(const Stroke& stroke);
// Every stroke's hairline in the stroke colour, as one primitive and without multisampling
// (so its pixels are the full colour): drawn after the boxes and before every ribbon and
// label, which lie over it.
void drawHairlines(const Scene& scene);

// Issues the whole scene in immediate mode (boxes, the hairlines, then strokes and labels in
// order); meant to be called between glNewList(list, GL_COMPILE) and glEndList(). font may be
// null (no labels).
void drawScene(const Scene& scene, LabelFont* font);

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
  // Records the scene into the display list, replacing what it held.
  void compile(const Scene& scene);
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
