// The view on this machine's OpenGL: compiling the scene into the display list, a frame at
// rest that replays the list, and a frame of a pan under way. Needs a display: run under Xvfb.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "bench/random_map.h"
#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

// The view with its paint step exposed: a repaint asked of Qt right after another one is
// put off to the display's next frame, so a benchmark that wants every frame drawn (and
// timed) draws it itself, as the widget's paint event would.
class DrawnView : public GLWidget {
 public:
  void drawFrame() {
    makeCurrent();
    paintGL();
    QOpenGLContext::currentContext()->functions()->glFinish();
    doneCurrent();
  }
};

// One laid-out map shown in a 1280 x 960 view, kept for all benchmarks of its size.
struct ShownMap {
  DrawnView view;

  explicit ShownMap(int destinations) {
    flowmap::OpenedMap opened = flowmap::openMapFromText(
        flowmap::bench::randomMap(destinations, 42, false), "random.flm", view.sceneOptions());
    if (opened.error) std::abort();
    view.resize(1280, 960);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) std::abort();
    view.updateScene(std::move(opened.map), std::move(opened.scene));
  }

  void finish() {
    view.makeCurrent();
    QOpenGLContext::currentContext()->functions()->glFinish();
    view.doneCurrent();
  }
};

// The map sizes each view benchmark runs at, in milliseconds of real time: the GL work is done
// by the driver, whatever the CPU time of this thread says.
void viewSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Views must go before the application object does.
std::map<int, std::unique_ptr<ShownMap>> maps;

ShownMap& shown(int destinations) {
  auto& map = maps[destinations];
  if (!map) map = std::make_unique<ShownMap>(destinations);
  return *map;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons held) {
  const QPointF local(position);
  QMouseEvent event(type, local, QPointF(widget->mapToGlobal(position)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Lets the view settle after a pan, so the next frame is drawn in full.
void settle(ShownMap& map) {
  if (!QTest::qWaitFor([&] { return !map.view.isInteracting(); }, 120000)) std::abort();
}

// Compiling the scene into the display list: the scene walk and the GL list, as a load or a
// width change does.
void ViewCompile(benchmark::State& state) {
  ShownMap& map = shown(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    map.view.buildDisplayList();
    map.finish();
  }
  state.counters["strokes"] = static_cast<double>(map.view.scene().strokes.size());
}
BENCHMARK(ViewCompile)->Apply(viewSizes);

// A frame at rest: the whole scene replayed from the list, as after a pan or zoom has settled
// or the scale sliders moved.
void ViewFullRedraw(benchmark::State& state) {
  ShownMap& map = shown(static_cast<int>(state.range(0)));
  settle(map);
  int step = 0;
  for (auto _ : state) {
    map.view.setScaleX(85 + (step++ % 10));
    map.view.drawFrame();
  }
  map.view.setScaleX(90);
  state.counters["frame_ms"] = map.view.lastFullFrameMs();
}
BENCHMARK(ViewFullRedraw)->Apply(viewSizes);

// A frame of a pan under way: the mouse moves with the right button held and the view
// repaints, from the last full frame when that was slow to draw.
void ViewPanFrame(benchmark::State& state) {
  ShownMap& map = shown(static_cast<int>(state.range(0)));
  settle(map);
  map.view.drawFrame();  // the full frame a pan starts from
  const QPoint start(640, 480);
  sendMouse(&map.view, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
  int step = 0;
  for (auto _ : state) {
    // Back and forth, so the map stays in view.
    const int dx = (step++ % 2 == 0) ? 24 : 0;
    sendMouse(&map.view, QEvent::MouseMove, start + QPoint(dx, dx / 2), Qt::NoButton,
              Qt::RightButton);
    map.view.drawFrame();
  }
  state.counters["from_cache"] = map.view.drawsFromCache() ? 1.0 : 0.0;
  sendMouse(&map.view, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::NoButton);
  settle(map);
}
BENCHMARK(ViewPanFrame)->Apply(viewSizes);

}  // namespace

int main(int argc, char** argv) {
  GLWidget::setDefaultSurfaceFormat();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  maps.clear();
  return 0;
}
