// Writes the benchmarks' random map of N destinations to standard output, so the programs
// can be timed on it from outside: random_map N [SEED] [--routing]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/random_map.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: random_map N [SEED] [--routing]\n", stderr);
    return 2;
  }
  const int destinations = std::atoi(argv[1]);
  unsigned seed = 42;
  bool routing = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--routing") {
      routing = true;
    } else {
      seed = static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10));
    }
  }
  const std::string text = flowmap::bench::randomMap(destinations, seed, routing);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
