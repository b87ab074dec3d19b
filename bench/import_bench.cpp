// flowmap-import's work on an origin-destination table of 3,000 places and 100,000 flow rows:
// reading both CSV tables and making the map, in process and as the program; and, from tables
// already read, the map of another source and the list of sources.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "geo/flow_table.h"

extern char** environ;

namespace {

constexpr int kPlaces = 3000;
constexpr int kRows = 100000;

// Writes the two tables once per process into a temporary folder: places with random
// positions and quoted names, flows between random places with the first place over-weighted
// so it sends a few thousand rows (repeated pairs included).
struct Tables {
  std::filesystem::path directory;
  std::string locations;
  std::string flows;

  Tables() {
    directory = std::filesystem::temp_directory_path() /
                ("flowmap_import_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    locations = (directory / "locations.csv").string();
    flows = (directory / "flows.csv").string();
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> lon(-180.0, 180.0), lat(-60.0, 75.0);
    std::ofstream places(locations);
    places << "id,name,lat,lon\n";
    for (int i = 0; i < kPlaces; ++i) {
      places << "P" << i << ",\"Place " << i << ", Region\"," << lat(random) << "," << lon(random)
             << "\n";
    }
    std::uniform_int_distribution<int> place(0, kPlaces - 1);
    std::uniform_int_distribution<int> count(1, 5000);
    std::ofstream rows(flows);
    rows << "origin,dest,count\n";
    for (int i = 0; i < kRows; ++i) {
      const int origin = i % 20 == 0 ? 0 : place(random);
      rows << "P" << origin << ",P" << place(random) << "," << count(random) << "\n";
    }
  }
  ~Tables() { std::filesystem::remove_all(directory); }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

void BM_ImportInProcess(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) {
    flowmap::LoadError error;
    const auto read = flowmap::geo::readFlowTables(t.locations, t.flows, error);
    if (!read) {
      state.SkipWithError(error.toString().c_str());
      return;
    }
    const auto map = flowmap::geo::makeFlowMap(*read, "P0", {}, error);
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_ImportInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The tables read once, for the benchmarks that start from them.
const flowmap::geo::FlowTables* readTables(benchmark::State& state) {
  static const auto once = [] {
    flowmap::LoadError error;
    auto read = flowmap::geo::readFlowTables(tables().locations, tables().flows, error);
    return std::pair{std::move(read), error.toString()};
  }();
  if (!once.first) state.SkipWithError(once.second.c_str());
  return once.first ? &*once.first : nullptr;
}

// The map of another source from tables already read, as a switch of source in the window
// makes it: the source's rows summed and the .flm text written. Sources taken in turn.
void BM_MakeFlowMapOfAnotherSource(benchmark::State& state) {
  const flowmap::geo::FlowTables* read = readTables(state);
  if (read == nullptr) return;
  flowmap::LoadError error;
  const auto sources = flowmap::geo::placesByTotal(*read, flowmap::geo::FlowDirection::Out, 0);
  std::size_t next = 0;
  std::size_t destinations = 0;
  for (auto _ : state) {
    const auto map =
        flowmap::geo::makeFlowMap(*read, sources[next++ % sources.size()].place, {}, error);
    destinations += map ? map->destinations.size() : 0;
    benchmark::DoNotOptimize(map);
  }
  state.counters["destinations"] =
      benchmark::Counter(static_cast<double>(destinations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MakeFlowMapOfAnotherSource)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same for the source with the most destinations (some 2,500 of the 3,000 places).
void BM_MakeFlowMapOfTheLargestSource(benchmark::State& state) {
  const flowmap::geo::FlowTables* read = readTables(state);
  if (read == nullptr) return;
  flowmap::LoadError error;
  std::size_t destinations = 0;
  for (auto _ : state) {
    const auto map = flowmap::geo::makeFlowMap(*read, "P0", {}, error);
    destinations = map ? map->destinations.size() : 0;
    benchmark::DoNotOptimize(map);
  }
  state.counters["destinations"] = static_cast<double>(destinations);
}
BENCHMARK(BM_MakeFlowMapOfTheLargestSource)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The origins listed by total flow, as the dialog lists them for a direction and a column.
void BM_PlacesByTotal(benchmark::State& state) {
  const flowmap::geo::FlowTables* read = readTables(state);
  if (read == nullptr) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        flowmap::geo::placesByTotal(*read, flowmap::geo::FlowDirection::Out, 0));
  }
}
BENCHMARK(BM_PlacesByTotal)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef FLOWMAP_IMPORT_PROGRAM
// Process start to exit: `flowmap-import LOCATIONS FLOWS --origin P0 -o /dev/null`.
void BM_ImportProgram(benchmark::State& state) {
  const Tables& t = tables();
  std::string args[] = {
      FLOWMAP_IMPORT_PROGRAM, t.locations, t.flows, "--origin", "P0", "-o", "/dev/null"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), args[6].data(), nullptr};
  // The notes about changed names go nowhere, as the output does.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &quiet, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start flowmap-import");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("flowmap-import failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}
BENCHMARK(BM_ImportProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

}  // namespace

BENCHMARK_MAIN();
