#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace flowmap {

// The threads a layout step uses when asked for 0: what the machine has, at most 8.
inline int layoutThreads(int asked) {
  if (asked > 0) return asked;
  const unsigned machine = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(machine, 1u, 8u));
}

// How many contiguous parts parallelForParts cuts [0, count) into: one per thread, but none
// too small to be worth a thread.
inline std::size_t parallelParts(std::size_t count, int threads) {
  constexpr std::size_t kLeast = 512;
  const std::size_t parts =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count / kLeast);
  return std::max<std::size_t>(parts, 1);
}

// Runs body(part, begin, end) on the parallelParts(count, threads) contiguous parts of
// [0, count), on that many threads at once (this one included), and returns when all are done.
// Each body must write only what belongs to its own part; what the parts collect, taken in
// the order of the parts, is then the same for any number of threads.
template <class Body>
void parallelForParts(std::size_t count, int threads, Body body) {
  const std::size_t parts = parallelParts(count, threads);
  if (parts == 1) {
    if (count > 0) body(std::size_t{0}, std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(parts - 1);
  const std::size_t size = (count + parts - 1) / parts;
  for (std::size_t p = 1; p < parts; ++p) {
    const std::size_t begin = std::min(count, p * size);
    const std::size_t end = std::min(count, begin + size);
    workers.emplace_back([&body, p, begin, end] { body(p, begin, end); });
  }
  body(std::size_t{0}, std::size_t{0}, std::min(count, size));
  for (std::thread& worker : workers) worker.join();
}

// For bodies that write only what belongs to each item of [begin, end), so that any cut gives
// the same result: the items are handed out in small chunks as threads come free, since the
// dear ones (a crowd of strokes round the source) tend to sit together and would hold up the
// thread whose contiguous part held them.
template <class Body>
void parallelFor(std::size_t count, int threads, Body body) {
  const std::size_t workers = parallelParts(count, threads);
  if (workers == 1) {
    if (count > 0) body(std::size_t{0}, count);
    return;
  }
  const std::size_t chunk = std::max<std::size_t>(16, count / (workers * 16));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
      if (begin >= count) return;
      body(begin, std::min(count, begin + chunk));
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace flowmap
