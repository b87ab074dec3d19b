#pragma once

#include <vector>

#include "scene/label_placement.h"
#include "scene/legend.h"

namespace flowmap {

// What a picture shows over its scene when asked: the labels as placed, drawn after every
// stroke and instead of the scene's own labels, and the width legend. Either may be null.
struct Overlays {
  const std::vector<PlacedLabel>* placedLabels = nullptr;
  const Legend* legend = nullptr;
  bool empty() const { return placedLabels == nullptr && legend == nullptr; }
};

}  // namespace flowmap
