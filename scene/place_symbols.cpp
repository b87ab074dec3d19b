#include "scene/place_symbols.h"

#include <algorithm>
#include <cmath>

#include "scene/open_map.h"

namespace flowmap {

float symbolRadius(float flow, float largest) {
  if (!(flow > 0.0f) || !(largest > 0.0f)) return 0.0f;
  // Area in proportion to flow: the radius grows with its square root.
  return kLargestSymbolRadius *
         static_cast<float>(std::sqrt(static_cast<double>(flow) / static_cast<double>(largest)));
}

namespace {

// A destination's own flow: the layout has added the flows of any places it leads on to.
float ownFlow(const FlowNode& node) {
  if (!node.hasChildren()) return node.flow;
  double own = static_cast<double>(node.flow);
  for (const FlowNode* child : node.children) own -= static_cast<double>(child->flow);
  return static_cast<float>(own);
}

}  // namespace

std::vector<PlaceSymbol> buildSymbols(const LaidOutMap& map) {
  const std::vector<FlowNode*> destinations = map.data.destinations();
  std::vector<PlaceSymbol> symbols;
  symbols.reserve(destinations.size());
  float largest = 0.0f;
  for (const FlowNode* node : destinations) {
    const float flow = ownFlow(*node);
    if (!(flow > 0.0f)) continue;
    largest = std::max(largest, flow);
    const auto* members = map.merge ? map.merge->membersOf(node) : nullptr;
    symbols.push_back(
        {node->position, 0.0f, flow, members != nullptr && members->size() > 1, node});
  }
  for (PlaceSymbol& symbol : symbols) symbol.radius = symbolRadius(symbol.flow, largest);
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const PlaceSymbol& a, const PlaceSymbol& b) { return a.flow > b.flow; });
  return symbols;
}

float largestSymbolFlow(const std::vector<PlaceSymbol>& symbols) {
  return symbols.empty() ? 0.0f : symbols.front().flow;
}

}  // namespace flowmap
