#include "render/scene_renderer.h"

#include <GL/gl.h>

#include <array>

#include "scene/stroke_geometry.h"

namespace flowmap {

void initializeGLState() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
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

void emitHairline(std::span<const Vec2> points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    glVertex2f(points[i - 1].x, points[i - 1].y);
    glVertex2f(points[i].x, points[i].y);
  }
}

void drawHairline(std::span<const Vec2> points) {
  glBegin(GL_LINES);
  emitHairline(points);
  glEnd();
}

void emitStrokeHairline(const Stroke& stroke) {
  // Segments whose ends coincide draw nothing, as the ribbon of a stroke that never moves.
  std::array<Vec2, strokeSections> centre;
  for (std::size_t i = 0; i < strokeSections; ++i) {
    centre[i] =
        evaluateSpline(static_cast<float>(i) / static_cast<float>(strokeSegments), stroke.points);
  }
  emitHairline(centre);
}

void drawHairlines(const Scene& scene) {
  if (scene.strokes.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_MULTISAMPLE);
  glColor3f(strokeColor[0], strokeColor[1], strokeColor[2]);
  // One primitive for all of them: compiling a display list costs about as much per primitive
  // as per hundred vertices, and the ribbons already take one each.
  glBegin(GL_LINES);
  for (const Scene::Item& item : scene.order) {
    if (item.type == Scene::Item::Type::Stroke) emitStrokeHairline(scene.strokes[item.index]);
  }
  glEnd();
  glPopAttrib();
}

void drawScene(const Scene& scene, LabelFont* font) {
  for (const BoxItem& item : scene.boxes) drawBox(item);
  drawHairlines(scene);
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

void SceneRenderer::initialize() {
  displayList_ = 0;
  initializeGLState();
  font_ = LabelFont::createFont();
}

void SceneRenderer::compile(const Scene& scene) {
  if (displayList_ == 0) displayList_ = glGenLists(1);
  glNewList(displayList_, GL_COMPILE);
  drawScene(scene, font_.get());
  glEndList();
}

void SceneRenderer::replay() const {
  if (displayList_ != 0) glCallList(displayList_);
}

void SceneRenderer::release() {
  if (displayList_ != 0) glDeleteLists(displayList_, 1);
  displayList_ = 0;
  font_.reset();
}

}  // namespace flowmap
