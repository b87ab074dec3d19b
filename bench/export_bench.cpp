// What the exporter's pictures of a 100,000-destination map cost, side by side: the SVG
// written through the exporter's buffer to /dev/null (and its size), and the PNG rendered
// offscreen and encoded. The map is laid out once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/random_map.h"
#include "export/svg_writer.h"
#include "export/text_sink.h"
#include "scene/open_map.h"
#ifdef FLOWMAP_HAVE_PNG
#include "export/png_writer.h"
#include "render/offscreen.h"
#endif

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

// One laid-out map of N uniform random destinations in the view the exporter gives it.
struct Shown {
  flowmap::OpenedMap opened;
  flowmap::ViewBox box;

  explicit Shown(int destinations)
      : opened(flowmap::openMapFromText(flowmap::bench::randomMap(destinations, 42, false),
                                        "random.flm", flowmap::SceneOptions{})) {
    if (opened.error) std::abort();
    flowmap::ViewState view;
    view.viewWidth = kWidth;
    view.viewHeight = kHeight;
    box =
        flowmap::centreOnExtents(view, opened.map->data.minCorner(), opened.map->data.maxCorner());
  }
};

Shown& shown(int destinations) {
  static std::map<int, std::unique_ptr<Shown>> maps;
  auto& map = maps[destinations];
  if (!map) map = std::make_unique<Shown>(destinations);
  return *map;
}

void BM_WriteSvg(benchmark::State& state) {
  const Shown& map = shown(static_cast<int>(state.range(0)));
  std::FILE* null = std::fopen("/dev/null", "wb");
  if (null == nullptr) return state.SkipWithError("cannot open /dev/null");
  // The size once, in memory.
  std::string text;
  flowmap::writeSvg(text, map.opened.scene, map.box, kWidth, kHeight);
  for (auto _ : state) {
    flowmap::TextSink sink(null);
    flowmap::writeSvg(sink, map.opened.scene, map.box, kWidth, kHeight);
    if (!sink.finish()) return state.SkipWithError("cannot write");
  }
  std::fclose(null);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_WriteSvg)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef FLOWMAP_HAVE_PNG
void BM_WritePng(benchmark::State& state) {
  const Shown& map = shown(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    const auto image = flowmap::renderOffscreen(map.opened.scene, map.box, kWidth, kHeight, error);
    if (!image) return state.SkipWithError(error.c_str());
    std::string png;
    if (!flowmap::encodePng(*image, png)) return state.SkipWithError("cannot encode");
    bytes = png.size();
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WritePng)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
