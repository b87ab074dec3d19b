#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "render/label_font.h"
#include "scene/basemap_layer.h"
#include "scene/overlays.h"
#include "scene/pixel_map.h"
#include "scene/scene.h"
#include "scene/stroke_detail.h"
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
// A stroke's hairline along its centre line, the spline at every step-th of its 41
// cross-sections (the first and the last always); vertices only, inside glBegin(GL_LINES).
void emitStrokeHairline(const Stroke& stroke, int step = 1);
// Every stroke's hairline in the stroke colour, as one primitive and without multisampling
// (so its pixels are the full colour): drawn after the boxes and before every ribbon and
// label, which lie over it. details, when not empty, holds each stroke's level of detail.
// Strokes with colours of their own (scene.strokeColors) have hairlines of those colours.
void drawHairlines(const Scene& scene, const std::vector<StrokeDetail>& details = {});
// The same for the strokes among scene.order[from, to).
void drawHairlines(const Scene& scene, const std::vector<StrokeDetail>& details, std::size_t from,
                   std::size_t to);

// drawFlowStroke at that detail and in that colour: nothing for a stroke its hairline stands
// for.
void drawFlowStroke(const Stroke& stroke, const StrokeDetail& detail,
                    const std::array<float, 3>& colour);

// The labels as placed, the shown ones only, each from a raster position inside its box so
// that it is drawn where it was placed whether or not its anchor is in the view. map is the
// picture the placement was made for.
void drawPlacedLabels(const Scene& scene, const std::vector<PlacedLabel>& placed,
                      const PixelMap& map, LabelFont& font);

// The leaders of the labels placed away from their places: thin grey lines in picture pixels,
// under a projection of their own that they restore.
void drawLeaders(const std::vector<PlacedLabel>& placed, int width, int height);

// The places' circles at their positions, radii in pixels of map (the picture they are drawn
// in): each filled, outlined in white, and a group's ringed again in a dark line.
void drawSymbols(const std::vector<PlaceSymbol>& symbols, const PixelMap& map);

// The legend in picture pixels, under a projection of its own that it restores: the panel,
// the samples, and the values when there is a font.
void drawLegend(const Legend& legend, int width, int height, LabelFont* font);

// Issues the whole scene in immediate mode (boxes, the hairlines, then strokes and labels in
// order); meant to be called between glNewList(list, GL_COMPILE) and glEndList(). font may be
// null (no labels); with a font, call its prepareReplay() before the list is replayed. Strokes
// at the level of detail for the pixel scale detail; zero (the default, as pictures for files
// have) is full detail.
void drawScene(const Scene& scene, LabelFont* font, PixelScale detail = {});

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
  // Records the scene into its display list, replacing what it held; without its labels when
  // they are placed (see compileOverlays); at the level of detail for pixel scales up to detail
  // (zero: full detail). A large scene's list is cut into parts of about partVertices()
  // vertices, between strokes and labels, replayed one after another in the same order.
  void compile(const Scene& scene, bool withLabels = true, PixelScale detail = {});
  // Records the overlays into a list of their own, replayed after the scene, so placing the
  // labels again or redrawing the legend leaves the strokes' list alone. Empty overlays leave
  // nothing to replay. map is the picture they were made for.
  void compileOverlays(const Scene& scene, const Overlays& overlays, const PixelMap& map);
  // Records the basemap into a display list of its own, replayed under the scene; compiled
  // when the basemap or its projection changes, not with every change of the scene. An empty
  // layer leaves no list.
  void compileBasemap(const BasemapLayer& basemap);
  // Calls the basemap's list, then the scene's parts, then the overlays, in the viewport set;
  // nothing before the first compile. A part is called only once the one before the last is
  // drawn, which bounds what the GL holds in flight.
  void replay() const;
  // Deletes the lists and the font; the context is about to go.
  void release();

  // The scene's first list; zero before the first compile.
  unsigned int displayList() const { return lists_.empty() ? 0 : lists_.front(); }
  // The lists of the scene's parts, in the order they are called.
  const std::vector<unsigned int>& sceneLists() const { return lists_; }
  std::size_t partVertices() const { return partVertices_; }
  // For the next compile.
  void setPartVertices(std::size_t vertices) { partVertices_ = vertices; }
  unsigned int basemapList() const { return basemapList_; }
  // How often a basemap was compiled in this renderer's life.
  int basemapCompiles() const { return basemapCompiles_; }
  bool hasFont() const { return font_ != nullptr; }
  // The label font, which also measures labels for placement; null when there is none.
  LabelFont* font() const { return font_.get(); }

 private:
  // About 30 MB of a software renderer's tiles each (some hundred bytes a vertex), and few
  // enough parts that a map of thousands of places takes one.
  static constexpr std::size_t kPartVertices = std::size_t{1} << 18;

  std::unique_ptr<LabelFont> font_;
  std::vector<unsigned int> lists_;
  std::size_t partVertices_ = kPartVertices;
  bool hasFences_ = false;
  unsigned int basemapList_ = 0;
  int basemapCompiles_ = 0;
  unsigned int overlayList_ = 0;
  bool overlaysShown_ = false;
};

}  // namespace flowmap
