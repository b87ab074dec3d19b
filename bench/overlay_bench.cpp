// What reading a map costs on 100,000 destinations: placing the labels (each zoom, scale or
// size change), picking what lies under the mouse (each rest of the mouse), and the work done
// once per scene that both rely on: measuring the labels and building the pick index.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench/shown_map.h"
#include "scene/label_placement.h"
#include "scene/pick.h"

namespace {

constexpr int kWidth = flowmap::bench::kShownWidth;
constexpr int kHeight = flowmap::bench::kShownHeight;

// The map with its labels measured, as the view keeps them once per scene.
struct Shown : flowmap::bench::ShownMap {
  std::unique_ptr<flowmap::FontFace> face = flowmap::FontFace::openLabelFont();
  std::vector<flowmap::LabelExtents> extents;

  explicit Shown(int destinations) : ShownMap(destinations) {
    if (face) extents = flowmap::measureLabels(opened.scene, *face);
  }
};

Shown& shown(int destinations) {
  return flowmap::bench::shownMap<Shown>(destinations);
}

void BM_PlaceLabels(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  if (!map.face) return state.SkipWithError("no font");
  const flowmap::PixelMap pixels(map.box, kWidth, kHeight);
  const auto destinations = map.opened.map->data.destinations();
  std::size_t visible = 0;
  for (auto _ : state) {
    // Ranking is done once per scene in the view; it is timed here too, to be on the safe side.
    const auto importance = flowmap::labelImportance(map.opened.scene, destinations);
    const auto placed = flowmap::placeLabels(map.opened.scene, map.extents, importance, pixels);
    visible = 0;
    for (const auto& p : placed) visible += p.shown;
    benchmark::DoNotOptimize(placed.data());
  }
  state.counters["shown"] = static_cast<double>(visible);
}
BENCHMARK(BM_PlaceLabels)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two parts of the above: ranking, done once per scene in the view, and placing, done on
// each zoom, scale or size change.
void BM_RankLabels(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  const auto destinations = map.opened.map->data.destinations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(flowmap::labelImportance(map.opened.scene, destinations).data());
  }
}
BENCHMARK(BM_RankLabels)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlaceRankedLabels(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  if (!map.face) return state.SkipWithError("no font");
  const flowmap::PixelMap pixels(map.box, kWidth, kHeight);
  const auto importance =
      flowmap::labelImportance(map.opened.scene, map.opened.map->data.destinations());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        flowmap::placeLabels(map.opened.scene, map.extents, importance, pixels).data());
  }
}
BENCHMARK(BM_PlaceRankedLabels)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MeasureLabels(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  if (!map.face) return state.SkipWithError("no font");
  for (auto _ : state) {
    benchmark::DoNotOptimize(flowmap::measureLabels(map.opened.scene, *map.face).data());
  }
}
BENCHMARK(BM_MeasureLabels)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildPickIndex(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    flowmap::PickIndex index(map.opened.scene, map.opened.map->root);
    benchmark::DoNotOptimize(&index);
  }
}
BENCHMARK(BM_BuildPickIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

// One pick at a random point of the picture; the map fills it, so most points are near
// strokes and places.
void BM_Pick(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  const flowmap::PickIndex index(map.opened.scene, map.opened.map->root);
  const flowmap::PixelMap pixels(map.box, kWidth, kHeight);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> across(0, kWidth), down(0, kHeight);
  std::size_t hits = 0, picks = 0;
  for (auto _ : state) {
    const flowmap::Pick pick = index.pick(map.opened.scene, pixels, across(rng), down(rng));
    hits += pick.kind != flowmap::Pick::Kind::Nothing;
    ++picks;
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(picks);
}
BENCHMARK(BM_Pick)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The pick where the strokes crowd most: on the source, where the trunk starts.
void BM_PickAtTheSource(benchmark::State& state) {
  Shown& map = shown(static_cast<int>(state.range(0)));
  const flowmap::PickIndex index(map.opened.scene, map.opened.map->root);
  const flowmap::PixelMap pixels(map.box, kWidth, kHeight);
  const flowmap::Vec2 source = map.opened.map->root->position;
  // Just beside the source's own radius, so strokes are tested rather than the place found.
  const double px = pixels.pictureX(source.x) + flowmap::PickIndex::kPlaceRadius + 1;
  const double py = pixels.pictureY(source.y);
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.pick(map.opened.scene, pixels, px, py));
  }
}
BENCHMARK(BM_PickAtTheSource)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
