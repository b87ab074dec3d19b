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

void drawFlowStroke(const Stroke& stroke, PixelScale detail) {
  if (detail.x == 0.0f || detail.y == 0.0f) {
    drawFlowStroke(stroke);
    return;
  }
  std::array<StrokePair, strokeSections> pairs;
  if (!tessellateStroke(stroke, pairs)) return;
  const StrokeDetail chosen = chooseStrokeDetail(pairs, detail, kDetailTolerance);
  if (chosen.belowPixel) {
    drawStrokeBelowPixel(pairs);
    return;
  }
  glBegin(GL_QUAD_STRIP);
  glColor3f(strokeColor[0], strokeColor[1], strokeColor[2]);
  for (std::size_t i = 0; i < strokeSections; i += static_cast<std::size_t>(chosen.step)) {
    glVertex2f(pairs[i].left.x, pairs[i].left.y);
    glVertex2f(pairs[i].right.x, pairs[i].right.y);
  }
  glEnd();
}

void drawStrokeBelowPixel(const std::array<StrokePair, strokeSections>& pairs) {
  glBegin(GL_QUAD_STRIP);
  glColor3f(strokeColor[0], strokeColor[1], strokeColor[2]);
  for (const StrokePair& pair : {pairs.front(), pairs.back()}) {
    glVertex2f(pair.left.x, pair.left.y);
    glVertex2f(pair.right.x, pair.right.y);
  }
  glEnd();
}

void drawScene(const Scene& scene, LabelFont* font, PixelScale detail) {
  for (const BoxItem& item : scene.boxes) drawBox(item);
  for (const Scene::Item& item : scene.order) {
    if (item.type == Scene::Item::Type::Stroke) {
      drawFlowStroke(scene.strokes[item.index], detail);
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

void SceneRenderer::compile(const Scene& scene, PixelScale detail) {
  if (displayList_ == 0) displayList_ = glGenLists(1);
  glNewList(displayList_, GL_COMPILE);
  drawScene(scene, font_.get(), detail);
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
