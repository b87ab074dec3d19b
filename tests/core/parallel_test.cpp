#include "layout/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace flowmap {
namespace {

// The chunks handed out as threads come free must cover every item once, whatever the count
// and the threads: a chunk lost or given twice would leave a move unmade or made twice.
TEST(ParallelForTest, EveryItemOnceWhateverTheCountAndThreads) {
  for (const std::size_t count : {0u, 1u, 511u, 1024u, 1025u, 4099u, 100000u}) {
    for (const int threads : {1, 2, 3, 8}) {
      std::vector<std::atomic<int>> seen(count);
      parallelFor(count, threads, [&](std::size_t begin, std::size_t end) {
        ASSERT_LE(begin, end);
        ASSERT_LE(end, count);
        for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
      });
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(seen[i].load(), 1)
            << "item " << i << " of " << count << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace flowmap
