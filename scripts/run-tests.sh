#!/usr/bin/env bash
# Installs what is missing, builds flowmap and runs the whole test suite.
# GUI tests need a display: without one they run under Xvfb. -noreset: by default the server
# resets when its last client goes, and a test that starts in that moment cannot connect.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir build --output-on-failure -j"$(nproc)"
else
  ctest --test-dir build --output-on-failure -j"$(nproc)"
fi

# The whole suite again with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
# Leaks inside third-party libraries (Mesa, Qt, fontconfig) are suppressed by name only.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLOWMAP_SANITIZE=ON \
  -DFLOWMAP_BUILD_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
# Mesa unloads its driver before LeakSanitizer reports, and a leak in an unloaded library has
# no name left to suppress; preloading the driver keeps it mapped.
mesa_driver=/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" env LD_PRELOAD="$mesa_driver" \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
else
  LD_PRELOAD="$mesa_driver" ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

# A short libFuzzer run of each target: the .flm targets seeded from the examples and the test
# fixtures, the table target from slices of published tables, the geography targets from their
# own small seeds, each with its dictionary.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFLOWMAP_BUILD_FUZZ=ON -DFLOWMAP_BUILD_VIEWER=OFF -DFLOWMAP_BUILD_RENDER=OFF \
  -DFLOWMAP_BUILD_TESTS=OFF -DFLOWMAP_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$(nproc)"
fuzz() {
  local target=$1 dictionary=$2 timeout=$3
  shift 3
  work=$(mktemp -d)
  mkdir "$work/corpus"
  build-fuzz/fuzz/$target -max_total_time=45 -timeout="$timeout" -max_len=4096 \
    -print_final_stats=1 -dict="$dictionary" -artifact_prefix="$work/" "$work/corpus" "$@"
  rm -rf "$work"
}
fuzz fuzz_reader fuzz/flm.dict 10 examples tests/fixtures
fuzz fuzz_pipeline fuzz/flm.dict 10 examples tests/fixtures
fuzz fuzz_spiral fuzz/flm.dict 10 examples tests/fixtures fuzz/seeds/spiral
fuzz fuzz_flow_table fuzz/table.dict 10 fuzz/table_seeds
# A definition PROJ finds no operation for (an unknown prime meridian, say) makes it search
# its whole database, about a second in a plain build and far longer under the sanitizers; a
# basemap's "crs" member can name such a system too (EPSG:9870 takes 2 s here).
fuzz fuzz_basemap fuzz/basemap.dict 60 fuzz/seeds/basemap
fuzz fuzz_projection fuzz/projection.dict 60 fuzz/seeds/projection
