#pragma once

#include <QOpenGLWidget>
#include <QSize>
#include <memory>

#include "render/frame_cache.h"
#include "render/scene_renderer.h"
#include "scene/open_map.h"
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
  // Builds the scene of the current map again and compiles it into the display list.
  void buildDisplayList();
  // Recomputes left, right, top and bottom from the size, zoom, scales and centre.
  void updateViewBounds();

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
  bool hasLabelFont() const { return renderer.hasFont(); }
  // The scene last compiled into the display list.
  const flowmap::Scene& scene() const { return builtScene; }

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

 protected:
  void mousePressEvent(QMouseEvent* event) override;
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
  flowmap::SceneOptions options;  // the two spline widths and the box switch

  std::shared_ptr<const flowmap::LaidOutMap> shownMap;
  flowmap::Scene builtScene;

  flowmap::PixelScale compiledScale;  // the view's pixel scale when the list was compiled
  flowmap::FrameCache frameCache;     // the last full frame, when it was slow to draw
  QTimer* settleTimer;
  bool interacting = false;
  double fullFrameMs = 0.0;
  double cacheThresholdMs = kCacheThresholdMs;
};
