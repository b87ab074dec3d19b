#pragma once

#include <QOpenGLWidget>
#include <QSize>
#include <memory>

#include "render/scene.h"
#include "render/scene_builder.h"
#include "render/view_box.h"

class QMouseEvent;
class QWheelEvent;

namespace flowmap {
class DataSet;
class FlowNode;
class LabelFont;
}  // namespace flowmap

// The OpenGL view of the flow tree: an orthographic box in data coordinates, panned with the
// right or middle button and zoomed with the wheel, and one display list holding the scene.
class GLWidget : public QOpenGLWidget {
  Q_OBJECT

 public:
  GLWidget();
  ~GLWidget() override;

  // Where the view reads the data set (loaded flag, extents) and the root of the tree. The
  // root is read through the pointer each time, so the view always draws the current tree.
  void setDataSource(const flowmap::DataSet* dataSet, flowmap::FlowNode* const* root);

  // After a load: centre on the data set, recompute the projection, rebuild the scene.
  void updateScene();
  // Builds the scene from the current root and compiles it into the display list.
  void buildDisplayList();
  // Recomputes left, right, top and bottom from the size, zoom, scales and centre.
  void updateViewBounds();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Read-only views of the state, for callers that inspect what is shown.
  flowmap::ViewState viewState() const;
  flowmap::ViewBox viewBox() const { return {left, right, top, bottom}; }
  flowmap::SceneOptions sceneOptions() const;
  bool isDragging() const { return dragging; }
  int lastMousePositionX() const { return lastMouseX; }
  int lastMousePositionY() const { return lastMouseY; }
  unsigned int displayListName() const { return displayList; }
  bool hasLabelFont() const { return font != nullptr; }
  // The scene last compiled into the display list.
  const flowmap::Scene& scene() const { return builtScene; }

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
  bool isLoaded() const;
  // Projection changed: new bounds, then show them at once.
  void refreshProjection();
  // Records builtScene into the display list; the context must be current.
  void compileDisplayList();
  // Compiles the list (with the context made current) and shows it at once.
  void rebuildAndRepaint();
  // The context is going away: its list and font go with it.
  void releaseGLResources();

  std::unique_ptr<flowmap::LabelFont> font;
  float zoom = 1.0f;
  float scaleX = 1.0f;
  float scaleY = 1.45f;
  float centerX = 0.0f;
  float centerY = 0.0f;
  float left = -0.5f;
  float right = 0.5f;
  float top = 0.5f;
  float bottom = -0.5f;
  int viewWidth = 640;
  int viewHeight = 480;
  int lastMouseX = 0;
  int lastMouseY = 0;
  bool dragging = false;
  float minSplineWidth = 0.02f;
  float maxSplineWidth = 1.5f;
  unsigned int displayList = 0;
  bool showBoundingBoxes = false;

  const flowmap::DataSet* dataSet = nullptr;
  flowmap::FlowNode* const* flowRoot = nullptr;
  flowmap::Scene builtScene;
};
