// Cutting basemap geometry where the map ends: in proportion to the points plus the pieces.
// A satellite's ground track goes round the globe once per 600 points; a coastline-like ring
// crosses the cut back and forth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "geo/basemap_cut.h"

namespace {

using flowmap::geo::GeoPath;
using flowmap::geo::GeoPolygon;

GeoPath groundTrack(int points) {
  GeoPath track;
  track.reserve(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    const double turns = i / 600.0;
    track.push_back({std::remainder(turns * 360.0, 360.0),
                     51.6 * std::sin(2.0 * std::numbers::pi * turns * 1.07)});
  }
  return track;
}

// A wavy ring 60 degrees across round a point on the date line.
GeoPolygon coast(int points) {
  GeoPolygon polygon{{{}}};
  for (int i = 0; i < points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / points;
    const double r = 30.0 + 0.5 * std::sin(2000.0 * a);
    polygon.rings[0].push_back({std::remainder(180.0 + r * std::cos(a), 360.0), r * std::sin(a)});
  }
  return polygon;
}

// Times cut(input, pieces) on input of state.range(0) points.
template <typename Input, typename Piece, typename Cut>
void timeCut(benchmark::State& state, const Input& input, Cut cut) {
  for (auto _ : state) {
    std::vector<Piece> pieces;
    cut(input, pieces);
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CutGroundTrack(benchmark::State& state) {
  const flowmap::geo::StripCutter cutter(45.34, 90.0);
  timeCut<GeoPath, GeoPath>(state, groundTrack(static_cast<int>(state.range(0))),
                            [&](const GeoPath& in, auto& out) { cutter.cutLine(in, out); });
}
BENCHMARK(BM_CutGroundTrack)->Arg(60'000)->Arg(600'000)->Unit(benchmark::kMillisecond);

void BM_CutCoast(benchmark::State& state) {
  const flowmap::geo::StripCutter cutter(0.0, 85.0511287798066);
  timeCut<GeoPolygon, GeoPolygon>(
      state, coast(static_cast<int>(state.range(0))),
      [&](const GeoPolygon& in, auto& out) { cutter.cutPolygon(in, out); });
}
BENCHMARK(BM_CutCoast)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ClipCoastToHemisphere(benchmark::State& state) {
  const flowmap::geo::CapClipper clipper(-100.0, 40.0, 90.0 - 1e-6);
  timeCut<GeoPolygon, GeoPolygon>(
      state, coast(static_cast<int>(state.range(0))),
      [&](const GeoPolygon& in, auto& out) { clipper.clipPolygon(in, out); });
}
BENCHMARK(BM_ClipCoastToHemisphere)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
