// Cost of the whole layout (every pass, edge routing on) on uniform random destinations.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>

#include "data/data_set.h"
#include "layout/pipeline.h"

namespace {

std::string randomMap(int destinations, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coord(0.0f, 1000.0f);
  auto number = [](float v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  std::string text = "e1\nSource, 500, 500\n";
  for (int i = 0; i < destinations; ++i) {
    text += "D" + std::to_string(i) + ", " + number(coord(rng)) + ", " + number(coord(rng)) +
            ", " + std::to_string(1 + rng() % 1000) + "\n";
  }
  return text;
}

void BM_Layout(benchmark::State& state) {
  const std::string text = randomMap(static_cast<int>(state.range(0)), 42);
  for (auto _ : state) {
    state.PauseTiming();
    flowmap::DataSet data;
    data.loadFromText(text, "random.flm");
    state.ResumeTiming();
    benchmark::DoNotOptimize(flowmap::layoutDataSet(data));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Layout)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_Read(benchmark::State& state) {
  const std::string text = randomMap(static_cast<int>(state.range(0)), 7);
  for (auto _ : state) {
    flowmap::DataSet data;
    benchmark::DoNotOptimize(data.loadFromText(text, "random.flm"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
