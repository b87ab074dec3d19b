// What the exporter's pictures of a 100,000-destination map cost, side by side: the SVG
// written through the exporter's buffer to /dev/null (and its size), and the PNG rendered
// offscreen and encoded. The map is laid out once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/shown_map.h"
#include "export/svg_writer.h"
#include "export/text_sink.h"
#ifdef FLOWMAP_HAVE_PNG
#include "export/png_writer.h"
#include "render/offscreen.h"
#endif

namespace {

constexpr int kWidth = flowmap::bench::kShownWidth;
constexpr int kHeight = flowmap::bench::kShownHeight;

using Shown = flowmap::bench::ShownMap;

Shown& shown(int destinations) {
  return flowmap::bench::shownMap<Shown>(destinations);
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
