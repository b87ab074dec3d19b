#pragma once

#include <QOpenGLWidget>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/frame_cache.h"
#include "render/scene_renderer.h"
#include "scene/basemap_layer.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/open_map.h"
#include "scene/pick.h"
#include "scene/pixel_map.h"
#include "scene/scene.h"
#include "scene/scene_builder.h"
#include "scene/view_box.h"

class QMouseEvent;
class QTimer;
class QWheelEvent;

// The OpenGL view of the flow tree: an orthographic box in data coordinates, panned with the
// right or middle button and zoomed with the wheel, and one display list holding the scene.
// It is handed the map it draws and shares in owning it, so it never reads another object's
// members.
class GLWidget : public QOpenGLWidget {
  Q_OBJECT

 public:
  GLWidget();
  ~GLWidget() override;

  // After a load: the new map and its scene, built with sceneOptions(). The view centres on
  // the map's extents, recomputes its projection and compiles the scene.
  void updateScene(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene);
  // Another map in place of the one shown (the same places laid out again, or another map of
  // the same tables), its scene built with sceneOptions(): the same part of the world stays in
  // view (keepView), zoom and centre adjusted to the new map's extents and plane. With no map
  // shown yet, as updateScene.
  void replaceScene(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene);
  // The flow drawn at the maximum width (none: each map's own total), for the scenes built
  // from now on: by buildDisplayList, or for the next map with sceneOptions().
  void setWidthReference(std::optional<float> reference) { options.widthReference = reference; }
  // Builds the scene of the current map again and compiles it into the display list.
  void buildDisplayList();
  // Recomputes left, right, top and bottom from the size, zoom, scales and centre.
  void updateViewBounds();
  // The background map drawn under the scene, in the plane of the map shown; null for none.
  // Compiled into a display list of its own, so width and box changes leave it alone.
  void setBasemap(std::shared_ptr<const flowmap::BasemapLayer> basemap);
  // Sets the vertical scale (a projected map starts at 1.0, one in longitude and latitude at
  // 1.45) and recomputes the view box.
  void setVerticalScale(float scaleY);
  // Widths in map units or in pixels on screen, the two widths taken from the width sliders'
  // positions in that unit. In pixels, strokes keep their widths on screen at any zoom: the
  // scene is built again whenever the span of a pixel changes (and pixelSpanChanged says so).
  void setWidthUnit(flowmap::WidthUnit unit, int minWidthPosition, int maxWidthPosition);
  // How many map units a pixel will span in the view of next, once it is shown in place of
  // the map on screen (keepView) or on its own: what a load makes widths in pixels of. Holds
  // copies of what it needs, so it can run on the loading thread.
  std::function<double(const flowmap::LaidOutMap&)> pixelSpanFor(bool keepView) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Read-only views of the state, for callers that inspect what is shown.
  const flowmap::LaidOutMap* map() const { return shownMap.get(); }
  flowmap::ViewState viewState() const { return view; }
  flowmap::ViewBox viewBox() const { return box; }
  flowmap::SceneOptions sceneOptions() const { return options; }
  bool isDragging() const { return dragging; }
  int lastMousePositionX() const { return lastMouseX; }
  int lastMousePositionY() const { return lastMouseY; }
  unsigned int displayListName() const { return renderer.displayList(); }
  unsigned int basemapListName() const { return renderer.basemapList(); }
  int basemapCompiles() const { return renderer.basemapCompiles(); }
  const flowmap::BasemapLayer* basemap() const { return shownBasemap.get(); }
  bool hasLabelFont() const { return renderer.hasFont(); }
  // The scene last compiled into the display list.
  const flowmap::Scene& scene() const { return builtScene; }
  // The map's extents as the view measures its zoom against them (see viewExtents).
  flowmap::Extents mapExtents() const;
  // How many map units one framebuffer pixel spans now (see pixelSpan).
  double pixelSpan() const;
  bool placesLabels() const { return placeLabels; }
  bool showsSymbols() const { return showSymbols; }
  // The places' circles as last laid out, for the picture last painted.
  const std::vector<flowmap::PlaceSymbol>& symbols() const { return symbolLayout; }
  bool showsLegend() const { return showLegend; }
  // The labels as last placed and the legend as last laid out, for the picture last painted.
  const std::vector<flowmap::PlacedLabel>& labelPlacement() const { return placement; }
  const flowmap::Legend& legend() const { return legendLayout; }
  // The size in device pixels of the framebuffer Qt draws the view into: the viewport, the
  // frame cache, placement, the legend and picking all take it from here.
  QSize framebufferSize() const;
  // The view's framebuffer in pixels, as placement, the legend and picking see it.
  flowmap::PixelMap pixelMap() const;
  // What the tooltip says about the point at position (widget coordinates): the facts of the
  // place or stroke there, or an empty text over nothing.
  QString factsAt(QPoint position);
  // The place at position (widget coordinates): 0 for the source, i for the destination i - 1
  // in the map's order; -1 where there is none.
  int placeAt(QPoint position);

  // While a pan or a run of wheel steps goes on, frames of a map that is slow to draw come
  // from the last full frame, moved and scaled; after kSettleDelay of quiet the scene is drawn
  // again. A map whose full frame takes less than the threshold is always drawn in full.
  static constexpr int kSettleDelayMs = 150;
  static constexpr double kCacheThresholdMs = 16.0;
  bool isInteracting() const { return interacting; }
  bool drawsFromCache() const { return interacting && frameCache.valid(); }
  // How long the last full frame took to draw, up to glFinish.
  double lastFullFrameMs() const { return fullFrameMs; }
  // The pixel scale the display list's level of detail was chosen for (it serves views up to
  // twice as close); a zoom past a factor of two from it recompiles at the next full frame.
  flowmap::PixelScale compiledPixelScale() const { return compiledScale; }
  // Replaces kCacheThresholdMs (tests use 0 to make any map use the cache).
  void setCacheThreshold(double milliseconds) { cacheThresholdMs = milliseconds; }

  // Default OpenGL format of the process: a compatibility profile, so display lists and
  // immediate mode are available. Must be set before the QApplication is created.
  static void setDefaultSurfaceFormat();

 public slots:
  void setScaleX(int value);
  void setScaleY(int value);
  void setMinSplineWidth(int value);
  void setMaxSplineWidth(int value);
  void toogleBoundingBox(int state);
  // Labels placed so that none overlap (hiding those without room), or where they stand.
  void setPlaceLabels(bool on);
  // The width legend in the lower-left corner.
  void setShowLegend(bool on);
  // A circle at every destination, its area in proportion to its flow, over the strokes.
  void setShowSymbols(bool on);
  // Strokes, hairlines and the legend coloured by flow on a ramp, or all in the stroke colour.
  void setColourByFlow(bool on);
  // Every label over a white halo, or plain.
  void setLabelHalos(bool on);
  // Centre, and zoom so that the whole map with its labels fits the view with a small margin.
  void fitMap();

 signals:
  // A place was double-clicked with the left button; its index as placeAt gives it.
  void placeDoubleClicked(int place);
  // The zoom, a scale, the centre or the size changed.
  void viewChanged();
  // With widths in pixels, a zoom or a resize changed their width in map units, and the scene
  // was built again for it.
  void pixelSpanChanged();

 protected:
  // Hover facts come as tooltip events, which arrive when the mouse rests without tracking.
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;

 private:
  // Projection changed: new bounds, and a repaint once the event loop gets to it.
  void refreshProjection();
  // Compiles builtScene into the display list when there is a context, then repaints.
  void compileAndUpdate();
  // Compiles builtScene at the level of detail of the view, good for views up to twice as
  // close; the context is current.
  void compileForView();
  // The view's pixel scale has moved more than a factor of two from the compiled one.
  bool detailOutOfDate() const;
  flowmap::PixelScale currentPixelScale() const;
  // The context is going away: its list and font go with it.
  void releaseGLResources();
  // What lies under position (widget coordinates); the pick index is built on first use.
  flowmap::Pick pickAt(QPoint position);
  // Zoom, scale or size changed: placement and legend are redone before the next paint.
  void rescaled();
  // The view and map that a map of one point took the place of, and the view it was shown in.
  struct LoneReturn {
    flowmap::ViewState before;
    std::shared_ptr<const flowmap::LaidOutMap> map;
    flowmap::ViewState shown;
  };
  // The view next is shown in: centred on its extents when nothing is shown; else in place of
  // shown with the same part of the world in view (keepView), a map of one point around its
  // source at the same size, and a map after one point, when the view was left alone, as the
  // map before it was shown (back).
  static flowmap::ViewState viewFor(const flowmap::ViewState& view,
                                    const flowmap::LaidOutMap* shown,
                                    const flowmap::LaidOutMap& next, float loneSpan,
                                    const LoneReturn* back);
  // The scene of the current map for the options and, with widths in pixels, the view now.
  void rebuildScene();
  // The options the scene is built with: the widths in map units for builtPixelSpan.
  flowmap::SceneOptions drawnOptions() const;
  // A new scene: what was measured or indexed for the old one is dropped.
  void forgetSceneFacts();
  // The labels' extents in the renderer's face, measured once per scene; empty without a font.
  const std::vector<flowmap::LabelExtents>& labelExtents();
  // Places the labels and lays out the legend for the current view, and compiles them into
  // the overlay list; needs the context current.
  void compileOverlays();
  // A pan or wheel step: frames come from the kept picture until input has been quiet.
  void startInteraction();
  // Input has been quiet: the next frame is drawn in full.
  void settle();

  flowmap::SceneRenderer renderer;  // the label font and the display list
  flowmap::ViewState view;          // zoom, scales, centre, widget size
  flowmap::ViewBox box;             // left, right, top, bottom
  int lastMouseX = 0;
  int lastMouseY = 0;
  bool dragging = false;
  flowmap::SceneOptions options;        // the two spline widths, their unit and the box switch
  float loneSpan = flowmap::kLoneSpan;  // of the basemap shown, for a map of one point
  double builtPixelSpan = 1.0;          // the pixel span builtScene's widths were made for
  // While a map of one point is shown in place of another: the way back to that one's view.
  std::optional<LoneReturn> loneReturn;

  std::shared_ptr<const flowmap::LaidOutMap> shownMap;
  flowmap::Scene builtScene;
  std::shared_ptr<const flowmap::BasemapLayer> shownBasemap;

  bool placeLabels = false;
  bool showLegend = false;
  bool showSymbols = false;
  bool overlaysStale = true;
  std::vector<flowmap::PlaceSymbol> symbolLayout;
  std::vector<flowmap::LabelExtents> extents;  // of builtScene's labels, once measured
  bool extentsMeasured = false;
  std::vector<std::uint32_t> importance;  // of builtScene's labels, once ranked
  std::vector<flowmap::PlacedLabel> placement;
  flowmap::Legend legendLayout;
  std::unique_ptr<flowmap::PickIndex> pickIndex;  // built on the first hover over a scene

  flowmap::PixelScale compiledScale;  // the view's pixel scale when the list was compiled
  flowmap::FrameCache frameCache;     // the last full frame, when it was slow to draw
  QTimer* settleTimer;
  bool interacting = false;
  double fullFrameMs = 0.0;
  double cacheThresholdMs = kCacheThresholdMs;
};
