#include "render/scene_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "scene/flow_colour.h"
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
  drawFlowStroke(stroke, StrokeDetail{}, strokeColor);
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

void emitStrokeHairline(const Stroke& stroke, int step) {
  // Segments whose ends coincide draw nothing, as the ribbon of a stroke that never moves.
  std::array<Vec2, strokeSections> centre;
  const std::size_t count = strokeCentreLine(stroke, centre, step);
  emitHairline(std::span<const Vec2>(centre.data(), count));
}

void drawHairlines(const Scene& scene, const std::vector<StrokeDetail>& details) {
  drawHairlines(scene, details, 0, scene.order.size());
}

void drawHairlines(const Scene& scene, const std::vector<StrokeDetail>& details, std::size_t from,
                   std::size_t to) {
  if (scene.strokes.empty() || from >= to) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_MULTISAMPLE);
  glColor3f(strokeColor[0], strokeColor[1], strokeColor[2]);
  // One primitive for all of them: compiling a display list costs about as much per primitive
  // as per hundred vertices, and the ribbons already take one each. Strokes of their own
  // colours set it between their vertices.
  glBegin(GL_LINES);
  for (std::size_t i = from; i < to; ++i) {
    const Scene::Item& item = scene.order[i];
    if (item.type != Scene::Item::Type::Stroke) continue;
    if (!scene.strokeColors.empty()) {
      const auto& rgb = strokeColorOf(scene, item.index);
      glColor3f(rgb[0], rgb[1], rgb[2]);
    }
    emitStrokeHairline(scene.strokes[item.index], details.empty() ? 1 : details[item.index].step);
  }
  glEnd();
  glPopAttrib();
}

void drawPlacedLabels(const Scene& scene, const std::vector<PlacedLabel>& placed,
                      const PixelMap& map, LabelFont& font) {
  font.beginLabels();
  for (std::size_t i = 0; i < placed.size() && i < scene.labels.size(); ++i) {
    const PlacedLabel& p = placed[i];
    if (!p.shown || p.box.x1 <= p.box.x0) continue;
    // The middle of the box's lower-left pixel: inside the view, so the raster position is
    // valid. Moves in whole pixels then land the glyphs on the pixels placement chose.
    const double cornerX = p.box.x0 + 0.5, cornerY = p.box.y1 - 0.5;
    const auto x = static_cast<float>(map.dataX(cornerX));
    const auto y = static_cast<float>(map.dataY(cornerY));
    const Label& label = scene.labels[i];
    font.drawLabelAt(label.text, label.size, x, y, static_cast<float>(p.penX - cornerX),
                     static_cast<float>(cornerY - p.penY), scene.labelHalos);
  }
  font.endLabels();
}

namespace {

// Picture pixels until endPixelSpace: origin at the top-left corner, y down.
void beginPixelSpace(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void endPixelSpace() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The colour ramp down the bar, lightest at the top: one band from each stop to the next, in
// which OpenGL blends the two colours as the ramp does.
void drawRamp(const PixelBox& bar) {
  const auto stops = rampStops();
  const double step = static_cast<double>(bar.y1 - bar.y0) / static_cast<double>(stops.size() - 1);
  glBegin(GL_QUAD_STRIP);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const auto y = static_cast<float>(bar.y0 + step * static_cast<double>(i));
    glColor3f(stops[i][0], stops[i][1], stops[i][2]);
    glVertex2f(static_cast<float>(bar.x0), y);
    glVertex2f(static_cast<float>(bar.x1), y);
  }
  glEnd();
}

}  // namespace

void drawLeaders(const std::vector<PlacedLabel>& placed, int width, int height) {
  const bool any =
      std::any_of(placed.begin(), placed.end(), [](const PlacedLabel& p) { return p.leader; });
  if (!any) return;
  beginPixelSpace(width, height);
  // Crisp, as the hairlines: one pixel of the full colour, not two of half of it.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT);
  glDisable(GL_MULTISAMPLE);
  glDisable(GL_LINE_SMOOTH);
  glLineWidth(1.0f);
  glColor3f(leaderColor[0], leaderColor[1], leaderColor[2]);
  glBegin(GL_LINES);
  for (const PlacedLabel& p : placed) {
    if (!p.shown || !p.leader) continue;
    glVertex2f(p.leader->x0, p.leader->y0);
    glVertex2f(p.leader->x1, p.leader->y1);
  }
  glEnd();
  glPopAttrib();
  endPixelSpace();
}

namespace {

// A circle of radius pixels round centre (data units), as vertices of the current primitive.
void emitCircle(Vec2 centre, float radius, const PixelMap& map, int sides) {
  const double rx = static_cast<double>(radius) * map.unitsPerPixelX();
  const double ry = static_cast<double>(radius) * map.unitsPerPixelY();
  for (int i = 0; i < sides; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * i / sides;
    glVertex2d(static_cast<double>(centre.x) + rx * std::cos(angle),
               static_cast<double>(centre.y) + ry * std::sin(angle));
  }
}

}  // namespace

void drawSymbols(const std::vector<PlaceSymbol>& symbols, const PixelMap& map) {
  if (symbols.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  // Smoothed polygons would show the seams of each disc's fan.
  glDisable(GL_POLYGON_SMOOTH);
  glLineWidth(kSymbolOutline);
  for (const PlaceSymbol& symbol : symbols) {
    if (!(symbol.radius > 0.0f)) continue;
    const int sides = std::clamp(static_cast<int>(symbol.radius * 3.0f), 12, 48);
    glColor4f(symbolFill[0], symbolFill[1], symbolFill[2], symbolFill[3]);
    glBegin(GL_POLYGON);
    emitCircle(symbol.position, symbol.radius, map, sides);
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINE_LOOP);
    emitCircle(symbol.position, symbol.radius, map, sides);
    glEnd();
    if (symbol.group) {
      glColor3f(groupRingColour[0], groupRingColour[1], groupRingColour[2]);
      glBegin(GL_LINE_LOOP);
      emitCircle(symbol.position, symbol.radius + kGroupRingGap, map, sides);
      glEnd();
    }
  }
  glPopAttrib();
}

void drawLegend(const Legend& legend, int width, int height, LabelFont* font) {
  if (legend.empty()) return;
  beginPixelSpace(width, height);

  const PixelBox& f = legend.frame;
  glColor4f(1.0f, 1.0f, 1.0f, 0.85f);
  glBegin(GL_QUADS);
  glVertex2i(f.x0, f.y0);
  glVertex2i(f.x1, f.y0);
  glVertex2i(f.x1, f.y1);
  glVertex2i(f.x0, f.y1);
  glEnd();
  glColor3f(0.6f, 0.6f, 0.6f);
  glBegin(GL_LINE_LOOP);
  glVertex2f(static_cast<float>(f.x0) + 0.5f, static_cast<float>(f.y0) + 0.5f);
  glVertex2f(static_cast<float>(f.x1) - 0.5f, static_cast<float>(f.y0) + 0.5f);
  glVertex2f(static_cast<float>(f.x1) - 0.5f, static_cast<float>(f.y1) - 0.5f);
  glVertex2f(static_cast<float>(f.x0) + 0.5f, static_cast<float>(f.y1) - 0.5f);
  glEnd();

  glBegin(GL_QUADS);
  for (const LegendEntry& e : legend.entries) {
    glColor3f(e.colour[0], e.colour[1], e.colour[2]);
    glVertex2f(e.sampleX0, e.sampleY0);
    glVertex2f(e.sampleX1, e.sampleY0);
    glVertex2f(e.sampleX1, e.sampleY1);
    glVertex2f(e.sampleX0, e.sampleY1);
  }
  glEnd();
  if (legend.ramp) drawRamp(legend.ramp->bar);
  for (const LegendCircle& c : legend.circles) {
    const int sides = std::clamp(static_cast<int>(c.radius * 3.0f), 12, 48);
    const auto ring = [&] {
      for (int i = 0; i < sides; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * i / sides;
        glVertex2d(
            static_cast<double>(c.centreX) + static_cast<double>(c.radius) * std::cos(angle),
            static_cast<double>(c.centreY) + static_cast<double>(c.radius) * std::sin(angle));
      }
    };
    glColor4f(symbolFill[0], symbolFill[1], symbolFill[2], symbolFill[3]);
    glBegin(GL_POLYGON);
    ring();
    glEnd();
  }
  // From the middle of the pixel up and right of the pen, then back onto the pen.
  const auto text = [&](const std::string& value, int penX, int penY) {
    font->drawLabelAt(value, legend.textSize, static_cast<float>(penX) + 0.5f,
                      static_cast<float>(penY) - 0.5f, -0.5f, -0.5f);
  };
  if (font != nullptr) {
    font->beginLabels();
    for (const LegendEntry& e : legend.entries) text(e.text, e.penX, e.penY);
    for (const LegendCircle& c : legend.circles) text(c.text, c.penX, c.penY);
    if (legend.ramp) {
      text(legend.ramp->lowText, legend.ramp->lowPenX, legend.ramp->lowPenY);
      text(legend.ramp->highText, legend.ramp->highPenX, legend.ramp->highPenY);
    }
    font->endLabels();
  }

  endPixelSpace();
}

void drawFlowStroke(const Stroke& stroke, const StrokeDetail& detail,
                    const std::array<float, 3>& colour) {
  if (detail.belowPixel || detail.thin) return;  // its hairline stands for it
  std::array<StrokePair, strokeSections> pairs;
  if (!tessellateStroke(stroke, pairs)) return;
  glBegin(GL_QUAD_STRIP);
  // Every cross-section has the same colour: set once, it is current for all of them, and a
  // display list of a large map compiles in half the time it takes with 41 colour commands.
  glColor3f(colour[0], colour[1], colour[2]);
  for (std::size_t i = 0; i < strokeSections; i += static_cast<std::size_t>(detail.step)) {
    glVertex2f(pairs[i].left.x, pairs[i].left.y);
    glVertex2f(pairs[i].right.x, pairs[i].right.y);
  }
  glEnd();
}

namespace {

// One stroke or label of scene.order, inside the font's beginLabels/endLabels when there is a
// font.
void drawSceneItem(const Scene& scene, LabelFont* font, const std::vector<StrokeDetail>& details,
                   const Scene::Item& item) {
  if (item.type == Scene::Item::Type::Stroke) {
    drawFlowStroke(scene.strokes[item.index],
                   details.empty() ? StrokeDetail{} : details[item.index],
                   strokeColorOf(scene, item.index));
  } else if (font != nullptr) {
    const Label& label = scene.labels[item.index];
    font->drawLabel(label.text, label.x, label.y, label.size, scene.labelHalos);
  }
}

// The vertices a stroke's ribbon and its hairline issue at their detail.
std::size_t ribbonVertices(const std::vector<StrokeDetail>& details, std::size_t stroke) {
  const StrokeDetail detail = details.empty() ? StrokeDetail{} : details[stroke];
  if (detail.belowPixel || detail.thin) return 0;
  return 2 * ((strokeSections - 1) / static_cast<std::size_t>(detail.step) + 1);
}
std::size_t hairlineVertices(const std::vector<StrokeDetail>& details, std::size_t stroke) {
  const int step = details.empty() ? 1 : details[stroke].step;
  return 2 * ((strokeSections - 1) / static_cast<std::size_t>(step));
}

}  // namespace

void drawScene(const Scene& scene, LabelFont* font, PixelScale detail) {
  for (const BoxItem& item : scene.boxes) drawBox(item);
  const std::vector<StrokeDetail> details = strokeDetails(scene, detail);
  drawHairlines(scene, details);
  // Strokes and labels interleave in the tree's order, so both go through the label program:
  // switching state around every label would end the list's run of vertices at each one.
  if (font != nullptr) font->beginLabels();
  for (const Scene::Item& item : scene.order) drawSceneItem(scene, font, details, item);
  if (font != nullptr) font->endLabels();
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
  lists_.clear();
  basemapList_ = 0;
  overlayList_ = 0;
  overlaysShown_ = false;
  initializeGLState();
  font_ = LabelFont::createFont();
  // Fences: OpenGL 3.2, or the extension on an older context.
  int major = 0, minor = 0;
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version != nullptr) std::sscanf(version, "%d.%d", &major, &minor);
  hasFences_ = major > 3 || (major == 3 && minor >= 2);
  if (!hasFences_) {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    hasFences_ = extensions != nullptr && std::strstr(extensions, "GL_ARB_sync") != nullptr;
  }
}

void SceneRenderer::compile(const Scene& scene, bool withLabels, PixelScale detail) {
  LabelFont* font = withLabels ? font_.get() : nullptr;
  const std::vector<StrokeDetail> details = strokeDetails(scene, detail);
  // The scene in parts of about partVertices_ vertices each, which replay() calls in turn.
  std::size_t parts = 0;
  const auto beginPart = [&] {
    if (parts == lists_.size()) lists_.push_back(glGenLists(1));
    glNewList(lists_[parts++], GL_COMPILE);
  };
  beginPart();
  for (const BoxItem& item : scene.boxes) drawBox(item);
  std::size_t vertices = 0, from = 0;
  for (std::size_t i = 0; i < scene.order.size(); ++i) {
    if (scene.order[i].type != Scene::Item::Type::Stroke) continue;
    vertices += hairlineVertices(details, scene.order[i].index);
    if (vertices < partVertices_) continue;
    drawHairlines(scene, details, from, i + 1);
    glEndList();
    beginPart();
    from = i + 1;
    vertices = 0;
  }
  drawHairlines(scene, details, from, scene.order.size());
  // Strokes and labels interleave in the tree's order, so both go through the label program:
  // switching state around every label would end the list's run of vertices at each one.
  if (font != nullptr) font->beginLabels();
  for (std::size_t i = 0; i < scene.order.size(); ++i) {
    const Scene::Item& item = scene.order[i];
    const std::int64_t quads = font != nullptr ? font->quads() : 0;
    drawSceneItem(scene, font, details, item);
    vertices += item.type == Scene::Item::Type::Stroke
                    ? ribbonVertices(details, item.index)
                    : static_cast<std::size_t>(4 * ((font != nullptr ? font->quads() : 0) - quads));
    if (vertices < partVertices_ || i + 1 == scene.order.size()) continue;
    if (font != nullptr) font->endLabels();
    glEndList();
    beginPart();
    if (font != nullptr) font->beginLabels();
    vertices = 0;
  }
  if (font != nullptr) font->endLabels();
  glEndList();
  // Parts a larger scene needed.
  for (std::size_t i = parts; i < lists_.size(); ++i) glDeleteLists(lists_[i], 1);
  lists_.resize(parts);
}

void SceneRenderer::compileOverlays(const Scene& scene, const Overlays& overlays,
                                    const PixelMap& map) {
  overlaysShown_ = !overlays.empty();
  if (!overlaysShown_) return;
  if (overlayList_ == 0) overlayList_ = glGenLists(1);
  glNewList(overlayList_, GL_COMPILE);
  // Colour only: the framebuffer's alpha stays opaque, so a window that composes the view by
  // its alpha does not see through the legend's pale panel.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  if (overlays.symbols != nullptr) drawSymbols(*overlays.symbols, map);
  if (overlays.placedLabels != nullptr) {
    drawLeaders(*overlays.placedLabels, map.width(), map.height());
    if (font_) drawPlacedLabels(scene, *overlays.placedLabels, map, *font_);
  } else if (overlays.symbols != nullptr && font_) {
    // The scene's own labels, over the circles.
    font_->beginLabels();
    for (const Label& label : scene.labels) {
      font_->drawLabel(label.text, label.x, label.y, label.size, scene.labelHalos);
    }
    font_->endLabels();
  }
  if (overlays.legend != nullptr) {
    drawLegend(*overlays.legend, map.width(), map.height(), font_.get());
  }
  glPopAttrib();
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
  if (font_) font_->prepareReplay();
  if (basemapList_ != 0) glCallList(basemapList_);
  // A software renderer sorts a call's triangles into tiles long before it has drawn them, and
  // holds them in memory until then: a list of a million labels took over a gigabyte. Each part
  // waits for the one before the last, so only two are ever in flight, one drawn while the
  // next is sorted.
  GLsync previous = nullptr;
  for (std::size_t i = 0; i < lists_.size(); ++i) {
    glCallList(lists_[i]);
    if (!hasFences_ || i + 1 == lists_.size()) continue;
    GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (previous != nullptr) {
      constexpr GLuint64 kSecond = 1000000000;
      while (glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, kSecond) ==
             GL_TIMEOUT_EXPIRED) {
      }
      glDeleteSync(previous);
    }
    previous = done;
  }
  if (previous != nullptr) glDeleteSync(previous);
  if (overlaysShown_ && overlayList_ != 0) glCallList(overlayList_);
}

void SceneRenderer::release() {
  for (const unsigned int list : lists_) glDeleteLists(list, 1);
  lists_.clear();
  if (overlayList_ != 0) glDeleteLists(overlayList_, 1);
  if (basemapList_ != 0) glDeleteLists(basemapList_, 1);
  basemapList_ = 0;
  overlayList_ = 0;
  overlaysShown_ = false;
  if (font_) font_->release();
  font_.reset();
}

}  // namespace flowmap
