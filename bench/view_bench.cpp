// The view on this machine's OpenGL: compiling the scene into the display list, and a repaint
// that only replays the list (as pan, zoom and resize do). Needs a display: run under Xvfb.
#include <benchmark/benchmark.h>

#include <QApplication>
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

// One laid-out map shown in a 1280 x 960 view, kept for all benchmarks of its size.
struct ShownMap {
  GLWidget view;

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

// Views must go before the application object does.
std::map<int, std::unique_ptr<ShownMap>> maps;

ShownMap& shown(int destinations) {
  auto& map = maps[destinations];
  if (!map) map = std::make_unique<ShownMap>(destinations);
  return *map;
}

void BM_CompileScene(benchmark::State& state) {
  ShownMap& map = shown(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    map.view.buildDisplayList();
    map.finish();
  }
  state.counters["strokes"] = static_cast<double>(map.view.scene().strokes.size());
}
BENCHMARK(BM_CompileScene)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReplayRepaint(benchmark::State& state) {
  ShownMap& map = shown(static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    // A pan changes only the projection; the repaint replays the compiled list.
    map.view.setScaleX(85 + (step++ % 10));
    map.view.repaint();
    map.finish();
  }
}
BENCHMARK(BM_ReplayRepaint)
    ->Arg(2)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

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
