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

flowmap::Extents extentsOf(const flowmap::LaidOutMap& map, float loneSpan) {
  return flowmap::viewExtents(map.data.minCorner(), map.data.maxCorner(), loneSpan);
}

// A map whose places are all one point: a source without destinations.
bool isLone(const flowmap::LaidOutMap& map) {
  return map.data.minCorner() == map.data.maxCorner();
}

}  // namespace

flowmap::ViewState GLWidget::viewFor(const flowmap::ViewState& view,
                                     const flowmap::LaidOutMap* shown,
                                     const flowmap::LaidOutMap& next, float loneSpan,
                                     const LoneReturn* back) {
  flowmap::ViewState result = view;
  if (shown == nullptr) {
    const flowmap::Extents extents = extentsOf(next, loneSpan);
    flowmap::centreOnExtents(result, extents.minCorner, extents.maxCorner);
    return result;
  }
  // Left alone since a map of one point took the place of a map: the view that map had.
  const bool untouched = back != nullptr && back->shown == view;
  result = untouched ? flowmap::keepView(back->before, *back->map, next, loneSpan)
                     : flowmap::keepView(view, *shown, next, loneSpan);
  if (isLone(next)) {
    // Nothing but the source to show: at the same size, around it.
    const flowmap::Vec2 source = next.data.minCorner();
    result.centerX = source.x;
    result.centerY = source.y;
  }
  return result;
}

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

flowmap::Extents GLWidget::mapExtents() const {
  return shownMap ? extentsOf(*shownMap, loneSpan) : flowmap::Extents{};
}

double GLWidget::pixelSpan() const {
  const QSize pixels = framebufferSize();
  return flowmap::pixelSpan(view, mapExtents(), pixels.width(), pixels.height());
}

std::function<double(const flowmap::LaidOutMap&)> GLWidget::pixelSpanFor(bool keepView) const {
  const QSize pixels = framebufferSize();
  return [view = view, shown = keepView ? shownMap : nullptr, lone = loneSpan, back = loneReturn,
          pixels](const flowmap::LaidOutMap& next) {
    const flowmap::ViewState nextView =
        viewFor(view, shown.get(), next, lone, back ? &*back : nullptr);
    return flowmap::pixelSpan(nextView, extentsOf(next, lone), pixels.width(), pixels.height());
  };
}

void GLWidget::updateViewBounds() {
  const flowmap::Extents shown = mapExtents();
  box = flowmap::computeViewBox(view, shownMap != nullptr, shown.minCorner, shown.maxCorner);
}

void GLWidget::refreshProjection() {
  updateViewBounds();
  update();
  emit viewChanged();
}

void GLWidget::updateScene(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene) {
  if (!map) return;
  view = viewFor(view, nullptr, *map, loneSpan, nullptr);
  loneReturn.reset();
  shownMap = std::move(map);
  builtScene = std::move(scene);
  updateViewBounds();
  forgetSceneFacts();
  // A scene in pixels is made for the view it is shown in, which only now is known.
  if (options.widthUnit == flowmap::WidthUnit::Pixels) rebuildScene();
  compileAndUpdate();
}

void GLWidget::replaceScene(std::shared_ptr<const flowmap::LaidOutMap> map, flowmap::Scene scene) {
  if (!map) return;
  if (!shownMap) {
    updateScene(std::move(map), std::move(scene));
    return;
  }
  const flowmap::ViewState next =
      viewFor(view, shownMap.get(), *map, loneSpan, loneReturn ? &*loneReturn : nullptr);
  if (!isLone(*map)) {
    loneReturn.reset();
  } else if (loneReturn && loneReturn->shown == view) {
    loneReturn->shown = next;  // another map of one point: the way back stays
  } else {
    loneReturn = LoneReturn{view, shownMap, next};
  }
  view = next;
  shownMap = std::move(map);
  builtScene = std::move(scene);
  updateViewBounds();
  forgetSceneFacts();
  if (options.widthUnit == flowmap::WidthUnit::Pixels) rebuildScene();
  compileAndUpdate();
}

void GLWidget::setBasemap(std::shared_ptr<const flowmap::BasemapLayer> basemap) {
  if (basemap == shownBasemap) return;  // already compiled
  shownBasemap = std::move(basemap);
  // A map of one point is shown at the basemap's span.
  loneSpan = flowmap::loneSpan(shownBasemap.get());
  updateViewBounds();
  rescaled();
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

void GLWidget::setWidthUnit(flowmap::WidthUnit unit, int minWidthPosition, int maxWidthPosition) {
  options.widthUnit = unit;
  options.minSplineWidth =
      flowmap::sliderViewValue(flowmap::SliderControl::MinWidth, minWidthPosition, unit);
  options.maxSplineWidth =
      flowmap::sliderViewValue(flowmap::SliderControl::MaxWidth, maxWidthPosition, unit);
  buildDisplayList();
}

flowmap::SceneOptions GLWidget::drawnOptions() const {
  return flowmap::widthsInMapUnits(options, builtPixelSpan);
}

void GLWidget::rebuildScene() {
  builtPixelSpan = pixelSpan();
  builtScene = shownMap ? flowmap::buildScene(shownMap->root, drawnOptions(), shownMap->layout.kind)
                        : flowmap::Scene{};
  // The same map's labels again, with new stroke widths: only the picking bounds change.
  pickIndex.reset();
}

void GLWidget::buildDisplayList() {
  rebuildScene();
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
  symbolLayout.clear();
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
  if (shownMap && showSymbols) {
    // Pixels at any zoom: only a new map changes them.
    if (symbolLayout.empty()) symbolLayout = flowmap::buildSymbols(*shownMap);
    overlays.symbols = &symbolLayout;
  }
  if (shownMap && showLegend) {
    legendLayout =
        flowmap::buildLegend(builtScene, shownMap->root->flow, drawnOptions(), map,
                             renderer.font() ? &renderer.font()->face() : nullptr,
                             showSymbols ? flowmap::largestSymbolFlow(symbolLayout) : 0.0f);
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

void GLWidget::setShowSymbols(bool on) {
  if (showSymbols == on) return;
  showSymbols = on;
  // The scene's own labels move to the overlays, over the circles, and back.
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
  const flowmap::Extents shown = mapExtents();
  pixels = flowmap::fitView(pixels, shown.minCorner, shown.maxCorner, builtScene, labelExtents());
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
  return QString::fromStdString(pickIndex->describe(builtScene, pick, shownMap->merge.get()));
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
  // Placed labels live in the overlay list, drawn after every stroke; with circles every
  // label does, over them.
  renderer.compile(builtScene, !placeLabels && !showSymbols,
                   {2.0f * compiledScale.x, 2.0f * compiledScale.y});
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
  options.minSplineWidth =
      flowmap::sliderViewValue(flowmap::SliderControl::MinWidth, value, options.widthUnit);
  buildDisplayList();
}

void GLWidget::setMaxSplineWidth(int value) {
  options.maxSplineWidth =
      flowmap::sliderViewValue(flowmap::SliderControl::MaxWidth, value, options.widthUnit);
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
  emit viewChanged();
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
  // Widths in pixels after a zoom or a resize: the strokes are made again at their new widths
  // in map units (once a run of steps has settled, for a map slow enough to draw from cache).
  if (shownMap && options.widthUnit == flowmap::WidthUnit::Pixels &&
      pixelSpan() != builtPixelSpan) {
    rebuildScene();
    compileForView();
    overlaysStale = true;
    emit pixelSpanChanged();
  } else if (shownMap && detailOutOfDate()) {
    // Zoomed (or resized) past what the list's level of detail is good for: compiled anew.
    compileForView();
  }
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
