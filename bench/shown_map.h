#pragma once

#include <cstdlib>
#include <map>
#include <memory>

#include "bench/random_map.h"
#include "scene/open_map.h"
#include "scene/view_box.h"

namespace flowmap::bench {

inline constexpr int kShownWidth = 1280;
inline constexpr int kShownHeight = 960;

// One laid-out map of N uniform random destinations (seed 42), centred as a freshly opened
// map is in a 1280 x 960 view.
struct ShownMap {
  OpenedMap opened;
  ViewBox box;

  explicit ShownMap(int destinations)
      : opened(openMapFromText(randomMap(destinations, 42, false), "random.flm", SceneOptions{})) {
    if (opened.error) std::abort();
    ViewState view;
    view.viewWidth = kShownWidth;
    view.viewHeight = kShownHeight;
    box = centreOnExtents(view, opened.map->data.minCorner(), opened.map->data.maxCorner());
  }
};

// The map of each size, made once: laying it out is not what the benchmarks time.
template <class Shown>
Shown& shownMap(int destinations) {
  static std::map<int, std::unique_ptr<Shown>> maps;
  auto& map = maps[destinations];
  if (!map) map = std::make_unique<Shown>(destinations);
  return *map;
}

}  // namespace flowmap::bench
