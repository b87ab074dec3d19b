#pragma once

#include <charconv>
#include <iterator>
#include <random>
#include <string>

namespace flowmap::bench {

// Words that make the destinations' names as long as real place names ("Mill 1", "Harbour
// 23456", about 12 characters at a million places): the labels' cost grows with their length.
inline constexpr const char* kPlaceWords[] = {"Yard",   "Mill",     "Ford",    "Bridge",
                                              "Market", "Harbour",  "Heath",   "Springs",
                                              "Hollow", "Crossing", "Landing", "Fields"};

// A .flm map of uniform random destinations in a 1000 x 1000 square around a central source,
// numbers written so that they read back exactly.
inline std::string randomMap(int destinations, unsigned seed, bool edgeRouting) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coord(0.0f, 1000.0f);
  auto number = [](float v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  std::string text = edgeRouting ? "e1\nSource, 500, 500\n" : "Source, 500, 500\n";
  for (int i = 0; i < destinations; ++i) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of operator+.
    // The names take nothing from the generator: positions and flows stay those of the seed.
    text.append(kPlaceWords[static_cast<unsigned>(i) % std::size(kPlaceWords)])
        .append(" ")
        .append(std::to_string(i));
    text.append(", ").append(number(coord(rng)));
    text.append(", ").append(number(coord(rng)));
    text.append(", ").append(std::to_string(1 + rng() % 1000)).append("\n");
  }
  return text;
}

}  // namespace flowmap::bench
