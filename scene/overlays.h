#pragma once

#include <vector>

#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/place_symbols.h"

namespace flowmap {

// What a picture shows over its scene when asked: the places' circles, over every stroke; the
// labels as placed, drawn after every stroke and instead of the scene's own labels; and the
// width legend. Any may be null. With circles, the labels (placed or not) are drawn over them.
struct Overlays {
  const std::vector<PlacedLabel>* placedLabels = nullptr;
  const Legend* legend = nullptr;
  const std::vector<PlaceSymbol>* symbols = nullptr;
  bool empty() const { return placedLabels == nullptr && legend == nullptr && symbols == nullptr; }
  // The labels are drawn with the overlays rather than in the scene's own order.
  bool drawsLabels() const { return placedLabels != nullptr || symbols != nullptr; }
};

}  // namespace flowmap
