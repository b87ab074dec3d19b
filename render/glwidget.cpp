#include "render/glwidget.h"

#include <QtGui/qopengl.h>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include "data/data_set.h"
#include "render/gl_scene.h"
#include "tree/flow_node.h"

namespace {

// The wheel keeps the zoom inside this range; below it strokes vanish in rounding.
constexpr float kMinZoom = 0.005f;
constexpr float kMaxZoom = 10.0f;

}  // namespace

GLWidget::GLWidget() : QOpenGLWidget(nullptr, Qt::WindowFlags()) {}

GLWidget::~GLWidget() {
  // The base destroys the context after this object is gone; it must not call back here.
  if (QOpenGLContext* ctx = context()) disconnect(ctx, nullptr, this, nullptr);
  releaseGLResources();
}

void GLWidget::setDefaultSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
}

void GLWidget::setDataSource(const flowmap::DataSet* source, flowmap::FlowNode* const* root) {
  dataSet = source;
  flowRoot = root;
}

bool GLWidget::isLoaded() const {
  return dataSet != nullptr && dataSet->isLoaded();
}

flowmap::ViewState GLWidget::viewState() const {
  flowmap::ViewState state;
  state.zoom = zoom;
  state.scaleX = scaleX;
  state.scaleY = scaleY;
  state.centerX = centerX;
  state.centerY = centerY;
  state.viewWidth = viewWidth;
  state.viewHeight = viewHeight;
  return state;
}

flowmap::SceneOptions GLWidget::sceneOptions() const {
  flowmap::SceneOptions options;
  options.minSplineWidth = minSplineWidth;
  options.maxSplineWidth = maxSplineWidth;
  options.showBoundingBoxes = showBoundingBoxes;
  return options;
}

QSize GLWidget::sizeHint() const {
  return {640, 480};
}
QSize GLWidget::minimumSizeHint() const {
  return {640, 480};
}

void GLWidget::updateViewBounds() {
  const bool loaded = isLoaded();
  const flowmap::ViewBox box =
      flowmap::computeViewBox(viewState(), loaded, loaded ? dataSet->minCorner() : flowmap::Vec2{},
                              loaded ? dataSet->maxCorner() : flowmap::Vec2{});
  left = box.left;
  right = box.right;
  top = box.top;
  bottom = box.bottom;
}

void GLWidget::refreshProjection() {
  updateViewBounds();
  repaint();
}

void GLWidget::updateScene() {
  if (!isLoaded()) return;
  const flowmap::Vec2 minCorner = dataSet->minCorner();
  const flowmap::Vec2 maxCorner = dataSet->maxCorner();
  centerX = (minCorner.x + maxCorner.x) / 2.0f;
  centerY = (minCorner.y + maxCorner.y) / 2.0f;
  updateViewBounds();
  rebuildAndRepaint();
}

void GLWidget::buildDisplayList() {
  const flowmap::FlowNode* root = flowRoot != nullptr ? *flowRoot : nullptr;
  builtScene = isLoaded() ? flowmap::buildScene(root, sceneOptions()) : flowmap::Scene{};
  // Without a context the list is compiled by initializeGL once there is one.
  if (!isValid()) return;
  makeCurrent();
  compileDisplayList();
  doneCurrent();
}

void GLWidget::compileDisplayList() {
  if (displayList == 0) displayList = glGenLists(1);
  glNewList(displayList, GL_COMPILE);
  flowmap::drawScene(builtScene, font.get());
  glEndList();
}

void GLWidget::rebuildAndRepaint() {
  buildDisplayList();
  repaint();
}

void GLWidget::releaseGLResources() {
  if (displayList == 0 && !font) return;
  makeCurrent();
  if (displayList != 0) glDeleteLists(displayList, 1);
  displayList = 0;
  font.reset();
  doneCurrent();
}

void GLWidget::setScaleX(int value) {
  scaleX = static_cast<float>(10 - value / 10.0);
  refreshProjection();
}

void GLWidget::setScaleY(int value) {
  scaleY = static_cast<float>(10 - value / 10.0);
  refreshProjection();
}

void GLWidget::setMinSplineWidth(int value) {
  minSplineWidth = static_cast<float>(value / 1000.0);
  rebuildAndRepaint();
}

void GLWidget::setMaxSplineWidth(int value) {
  maxSplineWidth = static_cast<float>(value / 1000.0);
  rebuildAndRepaint();
}

void GLWidget::toogleBoundingBox(int /*state*/) {
  showBoundingBoxes = !showBoundingBoxes;
  rebuildAndRepaint();
}

void GLWidget::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButtons buttons = event->buttons();
  if (buttons != Qt::RightButton && buttons != Qt::MiddleButton) return;
  const QPoint position = event->position().toPoint();
  lastMouseX = position.x();
  lastMouseY = position.y();
  dragging = true;
}

void GLWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
  dragging = false;
}

void GLWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging) return;
  const QPoint position = event->position().toPoint();
  const int dx = position.x() - lastMouseX;
  const int dy = position.y() - lastMouseY;
  // Screen y grows downwards, data y upwards.
  centerX = centerX - (right - left) * static_cast<float>(dx) / static_cast<float>(viewWidth);
  centerY = centerY + (top - bottom) * static_cast<float>(dy) / static_cast<float>(viewHeight);
  lastMouseX = position.x();
  lastMouseY = position.y();
  refreshProjection();
}

void GLWidget::wheelEvent(QWheelEvent* event) {
  // Eighths of a degree; one notch of an ordinary wheel is 120.
  const int delta = event->angleDelta().y();
  zoom = static_cast<float>(static_cast<double>(zoom) - delta / 2500.0);
  if (zoom > kMaxZoom) {
    zoom = kMaxZoom;
  } else if (zoom < kMinZoom) {
    zoom = kMinZoom;
  }
  refreshProjection();
  event->accept();
}

void GLWidget::initializeGL() {
  // A new context (first show, or the widget moved to another window) holds no list yet.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GLWidget::releaseGLResources,
          Qt::UniqueConnection);
  displayList = 0;
  flowmap::initializeGLState();
  font = flowmap::LabelFont::createFont();
  // A scene built before there was a context, or lost with the old one, is compiled now.
  if (isLoaded()) compileDisplayList();
}

void GLWidget::resizeGL(int width, int height) {
  viewWidth = width;
  viewHeight = height;
  updateViewBounds();
}

void GLWidget::paintGL() {
  // The projection is loaded here from the stored box, so the slots that change it need no
  // GL context of their own.
  const flowmap::ViewBox box = flowmap::projectionBox(viewBox());
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(width() * ratio), static_cast<GLsizei>(height() * ratio));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(static_cast<double>(box.left), static_cast<double>(box.right),
          static_cast<double>(box.bottom), static_cast<double>(box.top), -10.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  if (displayList != 0) glCallList(displayList);
}
