// Merging nearby places as the view zooms, in the window (1440 x 1000) on a random map of
// 10,000 destinations at the default radius: a wheel step across a rung of the groups, up to
// the map merged again, laid out, its display list compiled and the frame drawn. Needs a
// display: run under Xvfb.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "bench/random_map.h"
#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

// One notch of a wheel at the view's middle; up zooms in.
void wheel(GLWidget* view, int delta) {
  const QPointF middle(view->width() / 2.0, view->height() / 2.0);
  QWheelEvent event(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &event);
}

void BM_MergeWheelStep(benchmark::State& state) {
  const int destinations = static_cast<int>(state.range(0));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("merge_bench_" + std::to_string(getpid()) + ".flm");
  std::ofstream(file) << flowmap::bench::randomMap(destinations, 42, false);
  FlowMap window;
  MainWidget* main = window.centralMainWidget();
  GLWidget* view = main->glWidget;
  window.mergePlacesViewAction()->setChecked(true);
  window.resize(1440, 1000);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::abort();
  QApplication::processEvents();
  window.loadFile(QString::fromStdString(file.string()));
  std::filesystem::remove(file);
  if (!window.map() || !window.map()->merge) {
    state.SkipWithError("the map did not open merged");
    return;
  }
  // Out notch by notch to the first step that merges anew: the rung then lies between the
  // last two zooms, and every step below crosses it, one way or the other.
  QApplication::processEvents();
  for (int notch = 0;; ++notch) {
    const flowmap::LaidOutMap* before = window.map();
    wheel(view, -120);
    QApplication::processEvents();
    if (window.map() != before) break;
    if (notch == 100) {
      state.SkipWithError("no wheel step changed the groups");
      return;
    }
  }
  int groups = 0, steps = 0;
  for (auto _ : state) {
    const flowmap::LaidOutMap* before = window.map();
    wheel(view, steps++ % 2 == 0 ? 120 : -120);
    // The view asks for the new groups once the wheel's event is done.
    while (window.map() == before) QApplication::processEvents();
    view->repaint();
    groups += static_cast<int>(window.map()->data.destinations().size());
  }
  state.counters["drawn"] =
      benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MergeWheelStep)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step's work without a window: the places cut at the other rung, laid out and the
// scene built, as the window does it before compiling the list.
void BM_MergeStepScene(benchmark::State& state) {
  flowmap::ViewState view;
  view.viewWidth = 1280;
  view.viewHeight = 960;
  flowmap::OpenOptions options;
  options.merge = flowmap::OpenOptions::Merge{
      flowmap::kDefaultMergeRadius, [&view](const flowmap::LaidOutMap& places) {
        flowmap::centreOnExtents(view, places.data.minCorner(), places.data.maxCorner());
        return view;
      }};
  const flowmap::OpenedMap opened = flowmap::openMapFromText(
      flowmap::bench::randomMap(static_cast<int>(state.range(0)), 42, false), "random.flm",
      options);
  if (!opened.map) {
    state.SkipWithError("the map did not open");
    return;
  }
  // Two zooms a rung apart.
  flowmap::ViewState closer = view;
  closer.zoom = view.zoom / std::sqrt(2.0f);
  int groups = 0, steps = 0;
  for (auto _ : state) {
    const flowmap::OpenedMap step =
        flowmap::remergeMap(*opened.map->merge, steps++ % 2 == 0 ? closer : view, options);
    groups += static_cast<int>(step.map->data.destinations().size());
    benchmark::DoNotOptimize(step.scene.strokes.data());
  }
  state.counters["drawn"] =
      benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MergeStepScene)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  GLWidget::setDefaultSurfaceFormat();
  QApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
