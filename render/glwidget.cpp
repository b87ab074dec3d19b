#include "render/glwidget.h"

#include <QtGui/qopengl.h>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "render/view_controls.h"
#include "scene/fit.h"
#include "scene/kept_view.h"

namespace {

// The wheel keeps the zoom inside this range; below it strokes vanish in rounding.
constexpr float kMinZoom = 0.005f;
constexpr float kMaxZoom = 10.0f;

}  // namespace

GLWidget::GLWidget() : QOpenGLWidget(nullptr, Qt::WindowFlags()), settleTimer(new QTimer(this)) {
  settleTimer->setSingleShot(true);
  settleTimer->setInterval(kSettleDelayMs);
  connect(settleTimer, &QTimer::timeout, this, &GLWidget::settle);
}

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

QSize GLWidget::sizeHint() const {
  return {640, 480};
}
QSize GLWidget::minimumSizeHint() const {
  return {640, 480};
}

void GLWidget::updateViewBounds() {
  const bool loaded = shownMap != nullptr;
  box = flowmap::computeViewBox(view, loaded, loaded ? shownMap->data.minCorner() : flowmap::Vec2{},
                                loaded ? shownMap->data.maxCorner() : flowmap::Vec2{});
}

void GLWidget::refreshProjection() {
  updateViewBounds();
  update();
}

void GLWidget::updateScene(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene) {
  if (!map) return;
  shownMap = std::move(map);
  builtScene = std::move(scene);
  box = flowmap::centreOnExtents(view, shownMap->data.minCorner(), shownMap->data.maxCorner());
  forgetSceneFacts();
  compileAndUpdate();
}

void GLWidget::replaceScene(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene) {
  if (!map) return;
  if (!shownMap) {
    updateScene(std::move(map), std::move(scene));
    return;
  }
  view = flowmap::keepView(view, *shownMap, *map);
  shownMap = std::move(map);
  builtScene = std::move(scene);
  updateViewBounds();
  forgetSceneFacts();
  compileAndUpdate();
}

void GLWidget::setBasemap(std::shared_ptr<const flowmap::BasemapLayer> basemap) {
  if (basemap == shownBasemap) return;  // already compiled
  shownBasemap = std::move(basemap);
  frameCache.invalidate();
  if (isValid()) {
    makeCurrent();
    renderer.compileBasemap(shownBasemap ? *shownBasemap : flowmap::BasemapLayer{});
    doneCurrent();
  }
  update();
}

void GLWidget::setVerticalScale(float scaleY) {
  view.scaleY = scaleY;
  rescaled();
  refreshProjection();
}

void GLWidget::buildDisplayList() {
  builtScene = shownMap ? flowmap::buildScene(shownMap->root, options, shownMap->layout.kind)
                        : flowmap::Scene{};
  // The same map's labels again, with new stroke widths: only the picking bounds change.
  pickIndex.reset();
  compileAndUpdate();
}

void GLWidget::compileAndUpdate() {
  // Without a context the list is compiled by initializeGL once there is one.
  if (isValid()) {
    makeCurrent();
    compileForView();
    doneCurrent();
  }
  frameCache.invalidate();
  overlaysStale = true;
  update();
}

void GLWidget::rescaled() {
  overlaysStale = true;
}

void GLWidget::forgetSceneFacts() {
  extents.clear();
  extentsMeasured = false;
  importance.clear();
  pickIndex.reset();
}

QSize GLWidget::framebufferSize() const {
  // As QOpenGLWidget sizes its framebuffer: the size times the ratio, rounded. (The viewport
  // it sets before paintGL truncates instead, a pixel short at ratios such as 1.25 or 1.5.)
  return size() * devicePixelRatio();
}

flowmap::PixelMap GLWidget::pixelMap() const {
  // Labels and the legend are drawn in framebuffer pixels.
  const QSize pixels = framebufferSize();
  return {box, pixels.width(), pixels.height()};
}

const std::vector<flowmap::LabelExtents>& GLWidget::labelExtents() {
  if (!extentsMeasured && renderer.font() != nullptr) {
    extents = flowmap::measureLabels(builtScene, renderer.font()->face());
    extentsMeasured = true;
  }
  return extents;
}

void GLWidget::compileOverlays() {
  overlaysStale = false;
  flowmap::Overlays overlays;
  const flowmap::PixelMap map = pixelMap();
  if (shownMap && placeLabels && renderer.font() != nullptr) {
    if (importance.size() != builtScene.labels.size()) {
      importance = flowmap::labelImportance(builtScene, shownMap->data.destinations());
    }
    placement = flowmap::placeLabels(builtScene, labelExtents(), importance, map);
    overlays.placedLabels = &placement;
  } else {
    placement.clear();
  }
  if (shownMap && showLegend) {
    legendLayout = flowmap::buildLegend(builtScene, shownMap->root->flow, options, map,
                                        renderer.font() ? &renderer.font()->face() : nullptr);
    overlays.legend = &legendLayout;
  } else {
    legendLayout = {};
  }
  renderer.compileOverlays(builtScene, overlays, map);
}

void GLWidget::setPlaceLabels(bool on) {
  if (placeLabels == on) return;
  placeLabels = on;
  compileAndUpdate();
}

void GLWidget::setShowLegend(bool on) {
  if (showLegend == on) return;
  showLegend = on;
  overlaysStale = true;
  update();
}

void GLWidget::setColourByFlow(bool on) {
  if (options.colourByFlow == on) return;
  options.colourByFlow = on;
  buildDisplayList();
}

void GLWidget::setLabelHalos(bool on) {
  if (options.labelHalos == on) return;
  options.labelHalos = on;
  builtScene.labelHalos = on;  // nothing else of the scene changes
  compileAndUpdate();
}

void GLWidget::fitMap() {
  if (!shownMap) return;
  // Fitted in framebuffer pixels, where labels have their size; zoom and centre carry over.
  flowmap::ViewState pixels = view;
  const flowmap::PixelMap map = pixelMap();
  pixels.viewWidth = map.width();
  pixels.viewHeight = map.height();
  const flowmap::DataSet& dataSet = shownMap->data;
  pixels = flowmap::fitView(pixels, dataSet.minCorner(), dataSet.maxCorner(), builtScene,
                            labelExtents());
  view.zoom = pixels.zoom;
  view.centerX = pixels.centerX;
  view.centerY = pixels.centerY;
  rescaled();
  // One deliberate step, not a run of input: the fitted map is drawn in full at once.
  settleTimer->stop();
  interacting = false;
  refreshProjection();
}

flowmap::Pick GLWidget::pickAt(QPoint position) {
  if (!shownMap) return {};
  if (!pickIndex) pickIndex = std::make_unique<flowmap::PickIndex>(builtScene, shownMap->root);
  const qreal ratio = devicePixelRatioF();
  return pickIndex->pick(builtScene, pixelMap(), (position.x() + 0.5) * ratio,
                         (position.y() + 0.5) * ratio);
}

QString GLWidget::factsAt(QPoint position) {
  const flowmap::Pick pick = pickAt(position);
  if (!pickIndex) return {};
  return QString::fromStdString(pickIndex->describe(builtScene, pick));
}

int GLWidget::placeAt(QPoint position) {
  const flowmap::Pick pick = pickAt(position);
  if (pick.kind != flowmap::Pick::Kind::Place) return -1;
  const flowmap::FlowNode* node = builtScene.labels[pick.index].node;
  if (node == shownMap->data.source()) return 0;
  const std::vector<flowmap::FlowNode*> destinations = shownMap->data.destinations();
  const auto found = std::find(destinations.begin(), destinations.end(), node);
  return found == destinations.end() ? -1 : static_cast<int>(found - destinations.begin()) + 1;
}

bool GLWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QOpenGLWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString facts = factsAt(help->pos());
  if (facts.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), facts, this);
  }
  return true;
}

flowmap::PixelScale GLWidget::currentPixelScale() const {
  const flowmap::ViewBox projection = flowmap::projectionBox(box);
  const QSize pixels = framebufferSize();
  return flowmap::pixelScale(projection.left, projection.right, projection.bottom, projection.top,
                             pixels.width(), pixels.height());
}

void GLWidget::compileForView() {
  compiledScale = currentPixelScale();
  // Placed labels live in the overlay list, drawn after every stroke.
  renderer.compile(builtScene, !placeLabels, {2.0f * compiledScale.x, 2.0f * compiledScale.y});
}

bool GLWidget::detailOutOfDate() const {
  const flowmap::PixelScale now = currentPixelScale();
  const auto apart = [](float a, float b) { return a > 2.0f * b || b > 2.0f * a; };
  return apart(now.x, compiledScale.x) || apart(now.y, compiledScale.y);
}

void GLWidget::releaseGLResources() {
  if (renderer.displayList() == 0 && !renderer.hasFont()) return;
  makeCurrent();
  renderer.release();
  frameCache.release();
  doneCurrent();
}

void GLWidget::startInteraction() {
  interacting = true;
  settleTimer->start();
}

void GLWidget::settle() {
  interacting = false;
  update();
}

void GLWidget::setScaleX(int value) {
  view.scaleX = flowmap::sliderViewValue(flowmap::SliderControl::ScaleX, value);
  rescaled();
  refreshProjection();
}

void GLWidget::setScaleY(int value) {
  view.scaleY = flowmap::sliderViewValue(flowmap::SliderControl::ScaleY, value);
  rescaled();
  refreshProjection();
}

void GLWidget::setMinSplineWidth(int value) {
  options.minSplineWidth = flowmap::sliderViewValue(flowmap::SliderControl::MinWidth, value);
  buildDisplayList();
}

void GLWidget::setMaxSplineWidth(int value) {
  options.maxSplineWidth = flowmap::sliderViewValue(flowmap::SliderControl::MaxWidth, value);
  buildDisplayList();
}

void GLWidget::toogleBoundingBox(int /*state*/) {
  options.showBoundingBoxes = !options.showBoundingBoxes;
  buildDisplayList();
}

void GLWidget::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButtons buttons = event->buttons();
  if (buttons != Qt::RightButton && buttons != Qt::MiddleButton) return;
  const QPoint position = event->position().toPoint();
  lastMouseX = position.x();
  lastMouseY = position.y();
  dragging = true;
}

void GLWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click of a panning button is two presses.
  if (event->buttons() != Qt::LeftButton) {
    mousePressEvent(event);
    return;
  }
  const int place = placeAt(event->position().toPoint());
  if (place >= 0) emit placeDoubleClicked(place);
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
  view.centerX = view.centerX - (box.right - box.left) * static_cast<float>(dx) /
                                    static_cast<float>(view.viewWidth);
  view.centerY = view.centerY + (box.top - box.bottom) * static_cast<float>(dy) /
                                    static_cast<float>(view.viewHeight);
  lastMouseX = position.x();
  lastMouseY = position.y();
  startInteraction();
  refreshProjection();
}

void GLWidget::wheelEvent(QWheelEvent* event) {
  // Eighths of a degree; one notch of an ordinary wheel is 120.
  const int delta = event->angleDelta().y();
  view.zoom = static_cast<float>(static_cast<double>(view.zoom) - delta / 2500.0);
  if (view.zoom > kMaxZoom) {
    view.zoom = kMaxZoom;
  } else if (view.zoom < kMinZoom) {
    view.zoom = kMinZoom;
  }
  rescaled();
  startInteraction();
  refreshProjection();
  event->accept();
}

void GLWidget::initializeGL() {
  // A new context (first show, or the widget moved to another window) holds no list yet.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GLWidget::releaseGLResources,
          Qt::UniqueConnection);
  renderer.initialize();
  frameCache.invalidate();
  // A scene built before there was a context, or lost with the old one, is compiled now.
  if (shownMap) compileForView();
  if (shownBasemap) renderer.compileBasemap(*shownBasemap);
  // Extents were measured with the old context's font.
  forgetSceneFacts();
  overlaysStale = true;
}

void GLWidget::resizeGL(int width, int height) {
  view.viewWidth = width;
  view.viewHeight = height;
  frameCache.invalidate();
  updateViewBounds();
  rescaled();
}

void GLWidget::paintGL() {
  // The projection is loaded here from the stored box, so the slots that change it need no
  // GL context of their own.
  const flowmap::ViewBox projection = flowmap::projectionBox(box);
  const QSize pixels = framebufferSize();
  glViewport(0, 0, pixels.width(), pixels.height());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(static_cast<double>(projection.left), static_cast<double>(projection.right),
          static_cast<double>(projection.bottom), static_cast<double>(projection.top), -10.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (drawsFromCache()) {
    frameCache.draw(projection);
    return;
  }
  // Zoomed (or resized) past what the list's level of detail is good for: compiled anew.
  if (shownMap && detailOutOfDate()) compileForView();
  QElapsedTimer clock;
  clock.start();
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  if (overlaysStale) compileOverlays();
  renderer.replay();
  // Only a frame that is slow to draw is worth keeping for the frames of a pan or a zoom.
  glFinish();
  fullFrameMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (shownMap && fullFrameMs >= cacheThresholdMs) {
    frameCache.capture(pixels.width(), pixels.height(), projection);
  } else {
    frameCache.invalidate();
  }
}
