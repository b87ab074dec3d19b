#pragma once

#include <cstdint>
#include <vector>

namespace flowmap {

// RGBA pixels, 8 bits per channel, rows from the top of the picture down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace flowmap
