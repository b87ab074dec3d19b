// Switching the source of an imported table of 3,000 places and 100,000 flow rows between two
// places with about 2,000 destinations each: in the window, from the panel's choice to the
// map on screen (the map made from the tables, laid out and its scene built on the loading
// thread, then the display list compiled), and the same work without a window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "app/flow_map.h"
#include "app/main_widget.h"
#include "app/table_panel.h"
#include "geo/table_choice.h"
#include "random_tables.h"
#include "render/glwidget.h"
#include "scene/open_map.h"

namespace {

constexpr int kPlaces = 3000;
constexpr int kRows = 100000;

// Every thirtieth row leaves P0 and every thirtieth, half-way between, leaves P1: some 3,300
// rows each, to about 2,000 of the 3,000 places.
std::shared_ptr<const flowmap::geo::FlowTables> readTables(benchmark::State& state) {
  static const auto once = [] {
    const RandomTables written("switch_bench", kPlaces, kRows, {{30, 0, 0}, {30, 15, 1}});
    flowmap::LoadError error;
    auto read = flowmap::geo::readFlowTables(written.locations, written.flows, error);
    return std::pair{
        read ? std::make_shared<const flowmap::geo::FlowTables>(std::move(*read)) : nullptr,
        error.toString()};
  }();
  if (!once.first) state.SkipWithError(once.second.c_str());
  return once.first;
}

// The destinations of the map each iteration shows, as a counter.
void countDestinations(benchmark::State& state, std::size_t destinations) {
  state.counters["destinations"] =
      benchmark::Counter(static_cast<double>(destinations), benchmark::Counter::kAvgIterations);
}

// The window's work for a choice, without a window: the map of the choice from the tables,
// read, laid out and its scene built.
void BM_SwitchSourceScene(benchmark::State& state) {
  const auto tables = readTables(state);
  if (!tables) return;
  flowmap::geo::TableChoice choice;
  std::size_t destinations = 0;
  for (auto _ : state) {
    choice.source = choice.source == 0 ? 1 : 0;
    flowmap::LoadError error;
    const auto chosen = flowmap::geo::makeChosenMap(*tables, choice, error);
    if (!chosen) {
      state.SkipWithError(error.toString().c_str());
      return;
    }
    const flowmap::OpenedMap opened =
        flowmap::openMapFromText(chosen->map.text, tables->flowsPath, flowmap::OpenOptions{});
    destinations += opened.map ? opened.map->data.destinations().size() : 0;
    benchmark::DoNotOptimize(opened.scene.strokes.data());
  }
  countDestinations(state, destinations);
}
BENCHMARK(BM_SwitchSourceScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window, 1440 x 1000: a change of source in the side panel, up to the map on screen with
// its display list compiled (the call returns then; the next repaint only replays the list).
void BM_SwitchSource(benchmark::State& state) {
  const auto tables = readTables(state);
  if (!tables) return;
  FlowMap window;
  window.resize(1440, 1000);
  window.show();
  QApplication::processEvents();
  if (!window.importFlows(tables, QStringLiteral("P0"), flowmap::geo::FlowDirection::Out)) {
    state.SkipWithError("the import failed");
    return;
  }
  TablePanel* panel = window.centralMainWidget()->tablePanel;
  // The first map drawn, and each source's once, before the timing: the first frames of a
  // GL context compile its shaders.
  for (const std::size_t source : {1, 0}) {
    QApplication::processEvents();
    panel->chooseSource(source);
  }
  QApplication::processEvents();
  std::size_t destinations = 0;
  for (auto _ : state) {
    panel->chooseSource(panel->choice().source == 0 ? 1 : 0);
    destinations += window.map()->data.destinations().size();
    state.PauseTiming();
    QApplication::processEvents();  // the repaint, outside the timing
    state.ResumeTiming();
  }
  countDestinations(state, destinations);
}
BENCHMARK(BM_SwitchSource)->Unit(benchmark::kMillisecond)->UseRealTime();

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
