#pragma once

#include <memory>

#include "render/label_font.h"
#include "scene/basemap_layer.h"
#include "scene/scene.h"

namespace flowmap {

// initializeGL's state: blend on with SRC_ALPHA/ONE_MINUS_SRC_ALPHA, point and polygon
// smoothing, polygon smooth hint NICEST.
void initializeGLState();

// BoundingBox::draw: one filled quad in the box colour.
void drawBox(const BoxItem& item);

// drawFlowStroke: one GL_QUAD_STRIP of 41 cross-sections in the stroke colour.
void drawFlowStroke(const Stroke& stroke);

// Issues the whole scene in immediate mode (boxes, then strokes and labels in order); meant to
// be called between glNewList(list, GL_COMPILE) and glEndList(). font may be null (no labels).
void drawScene(const Scene& scene, LabelFont* font);

// Issues the basemap in immediate mode: the land filled in its colour (GLU tessellates the
// polygons, holes and all), then every border as a line one pixel wide.
void drawBasemap(const BasemapLayer& basemap);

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
  // Records the basemap into a display list of its own, replayed under the scene; compiled
  // when the basemap or its projection changes, not with every change of the scene. An empty
  // layer leaves no list.
  void compileBasemap(const BasemapLayer& basemap);
  // Calls the basemap's list, then the scene's; nothing before the first compile.
  void replay() const;
  // Deletes the lists and the font; the context is about to go.
  void release();

  unsigned int displayList() const { return displayList_; }
  unsigned int basemapList() const { return basemapList_; }
  // How often a basemap was compiled in this renderer's life.
  int basemapCompiles() const { return basemapCompiles_; }
  bool hasFont() const { return font_ != nullptr; }

 private:
  std::unique_ptr<LabelFont> font_;
  unsigned int displayList_ = 0;
  unsigned int basemapList_ = 0;
  int basemapCompiles_ = 0;
};

}  // namespace flowmap
