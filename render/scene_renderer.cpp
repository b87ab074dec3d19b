#include "render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <deque>
#include <vector>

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

void drawScene(const Scene& scene, LabelFont* font) {
  for (const BoxItem& item : scene.boxes) drawBox(item);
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

namespace {

// GLU's tessellator turns each polygon into triangles, fans and strips as it goes; points it
// makes where edges cross live until the polygon is done.
struct Tessellation {
  std::deque<std::array<GLdouble, 3>> madePoints;
};

void APIENTRY tessBegin(GLenum type) {
  glBegin(type);
}
void APIENTRY tessVertex(void* point) {
  glVertex3dv(static_cast<const GLdouble*>(point));
}
void APIENTRY tessEnd() {
  glEnd();
}
void APIENTRY tessCombine(GLdouble coords[3], void* /*vertexData*/[4], GLfloat /*weight*/[4],
                          void** out, void* polygonData) {
  auto& made = static_cast<Tessellation*>(polygonData)->madePoints;
  made.push_back({coords[0], coords[1], coords[2]});
  *out = made.back().data();
}
// A polygon GLU cannot fill (too few points, say) is left out; the rest of the map stays.
void APIENTRY tessError(GLenum /*error*/) {}

}  // namespace

void drawBasemap(const BasemapLayer& basemap) {
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  // Polygon smoothing would show the seams between the land's triangles.
  glDisable(GL_POLYGON_SMOOTH);
  glColor3f(basemapLandColor[0], basemapLandColor[1], basemapLandColor[2]);
  if (GLUtesselator* tess = gluNewTess()) {
    using Callback = void(APIENTRY*)();
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(tessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(tessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Callback>(tessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(tessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<Callback>(tessError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    std::vector<std::array<GLdouble, 3>> points;
    for (const BasemapLayer::Polygon& polygon : basemap.land) {
      std::size_t count = 0;
      for (const BasemapLayer::Ring& ring : polygon) count += ring.size();
      points.clear();
      points.reserve(count);  // GLU keeps pointers into it until the polygon ends
      Tessellation tessellation;
      gluTessBeginPolygon(tess, &tessellation);
      for (const BasemapLayer::Ring& ring : polygon) {
        gluTessBeginContour(tess);
        for (const Vec2 p : ring) {
          points.push_back({p.x, p.y, 0.0});
          gluTessVertex(tess, points.back().data(), points.back().data());
        }
        gluTessEndContour(tess);
      }
      gluTessEndPolygon(tess);
    }
    gluDeleteTess(tess);
  }
  // Lines are measured in pixels: one pixel, whatever the zoom.
  glLineWidth(1.0f);
  glColor3f(basemapBorderColor[0], basemapBorderColor[1], basemapBorderColor[2]);
  for (const std::vector<Vec2>& line : basemap.borders) {
    glBegin(GL_LINE_STRIP);
    for (const Vec2 p : line) glVertex2f(p.x, p.y);
    glEnd();
  }
  glPopAttrib();
}

void SceneRenderer::initialize() {
  displayList_ = 0;
  basemapList_ = 0;
  initializeGLState();
  font_ = LabelFont::createFont();
}

void SceneRenderer::compile(const Scene& scene) {
  if (displayList_ == 0) displayList_ = glGenLists(1);
  glNewList(displayList_, GL_COMPILE);
  drawScene(scene, font_.get());
  glEndList();
}

void SceneRenderer::compileBasemap(const BasemapLayer& basemap) {
  if (basemap.empty()) {
    if (basemapList_ != 0) glDeleteLists(basemapList_, 1);
    basemapList_ = 0;
    return;
  }
  if (basemapList_ == 0) basemapList_ = glGenLists(1);
  ++basemapCompiles_;
  glNewList(basemapList_, GL_COMPILE);
  drawBasemap(basemap);
  glEndList();
}

void SceneRenderer::replay() const {
  if (basemapList_ != 0) glCallList(basemapList_);
  if (displayList_ != 0) glCallList(displayList_);
}

void SceneRenderer::release() {
  if (displayList_ != 0) glDeleteLists(displayList_, 1);
  displayList_ = 0;
  if (basemapList_ != 0) glDeleteLists(basemapList_, 1);
  basemapList_ = 0;
  font_.reset();
}

}  // namespace flowmap
