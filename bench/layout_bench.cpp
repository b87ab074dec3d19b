// Cost of the whole layout (every pass, edge routing on) on uniform random destinations,
// side by side with the literal passes and with the spiral layout; the reader on a million lines;
// and the exporter run end to end on a real map of about 2,000 destinations.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "bench/random_map.h"
#include "data/data_set.h"
#include "layout/pipeline.h"
#include "layout/spiral_layout.h"
#ifdef FLOWMAP_HAVE_REFERENCE
#include "tests/reference/literal_layout.h"
#endif

extern char** environ;

namespace {

std::string randomMap(int destinations, unsigned seed) {
  return flowmap::bench::randomMap(destinations, seed, true);
}

template <flowmap::FlowNode* (*Layout)(flowmap::DataSet&)>
void runLayoutOf(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    auto data = std::make_unique<flowmap::DataSet>();
    if (data->loadFromText(text, "random.flm")) {
      state.SkipWithError("the generated map does not load");
      return;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(Layout(*data));
    state.PauseTiming();
    data.reset();  // releasing a million nodes is not part of the layout
    state.ResumeTiming();
  }
}

template <flowmap::FlowNode* (*Layout)(flowmap::DataSet&)>
void runLayout(benchmark::State& state) {
  runLayoutOf<Layout>(state, randomMap(static_cast<int>(state.range(0)), 42));
  state.SetComplexityN(state.range(0));
}

void BM_Layout(benchmark::State& state) {
  runLayout<flowmap::layoutDataSet>(state);
}
BENCHMARK(BM_Layout)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Layout)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Layout)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The spiral tree on the same maps (it ignores the routing switch): sweep, smoothing and the
// check of the drawn curves, with the default angle and widths.
flowmap::FlowNode* spiralLayout(flowmap::DataSet& data) {
  return flowmap::layoutSpiral(data, flowmap::SpiralOptions{});
}
void BM_SpiralLayout(benchmark::State& state) {
  runLayout<spiralLayout>(state);
}
BENCHMARK(BM_SpiralLayout)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SpiralLayout)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 places in shapes that crowd the strokes, with the default widths, however small the
// map: on a circle of the given diameter (in hundredths) around the source or through it, on
// a line or on an arc through the source. With strokes wider than such a map every path
// lies over its neighbours. Each should take well under a second.
enum Shape : std::int64_t { kAround, kThrough, kLine, kArc };
std::string shapeMap(Shape shape, double across) {
  constexpr int kPlaces = 1000;
  constexpr double kTurn = 6.283185307179586;
  std::string text = "Source, 0, 0\n";
  char line[96];
  const double r = across / 2.0;
  for (int i = 0; i < kPlaces; ++i) {
    const double f = (i + 0.5) / kPlaces;
    double x = 0.0, y = 0.0;
    switch (shape) {
      case kAround:
        x = r * std::cos(kTurn * f), y = r * std::sin(kTurn * f);
        break;
      case kThrough:
        x = r * std::cos(kTurn * f) - r, y = r * std::sin(kTurn * f);
        break;
      case kLine:
        x = across * (f - 0.5), y = 0.3 * across;
        break;
      case kArc:
        x = r + r * std::cos(kTurn * f / 2.0), y = r * std::sin(kTurn * f / 2.0);
        break;
    }
    std::snprintf(line, sizeof line, "P%d, %.9g, %.9g, %d\n", i, x, y, 1 + (i * 7919) % 1000);
    text += line;
  }
  return text;
}
void BM_SpiralShapes(benchmark::State& state) {
  runLayoutOf<spiralLayout>(state, shapeMap(static_cast<Shape>(state.range(0)),
                                            static_cast<double>(state.range(1)) / 100.0));
}
BENCHMARK(BM_SpiralShapes)
    ->ArgNames({"shape", "across"})
    ->Args({kAround, 100})
    ->Args({kThrough, 100})
    ->Args({kAround, 10})
    ->Args({kThrough, 10})
    ->Args({kThrough, 40})
    ->Args({kLine, 100})
    ->Args({kArc, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef FLOWMAP_HAVE_REFERENCE
void BM_LiteralLayout(benchmark::State& state) {
  runLayout<flowmap::reference::layoutDataSet>(state);
}
BENCHMARK(BM_LiteralLayout)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

void BM_Read(benchmark::State& state) {
  const std::string text = randomMap(static_cast<int>(state.range(0)), 7);
  for (auto _ : state) {
    flowmap::DataSet data;
    if (data.loadFromText(text, "random.flm")) {
      state.SkipWithError("the generated map does not load");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef FLOWMAP_EXPORT_PROGRAM
// Process start to exit: `flowmap-export --format json -o /dev/null` on the county map.
void BM_ExportCountyMap(benchmark::State& state) {
  const std::string program = FLOWMAP_EXPORT_PROGRAM;
  const std::string map = FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm";
  std::string args[] = {program, "--format", "json", "-o", "/dev/null", map};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start flowmap-export");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("flowmap-export failed");
      return;
    }
  }
}
BENCHMARK(BM_ExportCountyMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#endif

}  // namespace

BENCHMARK_MAIN();
