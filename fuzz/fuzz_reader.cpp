// The .flm reader alone: any bytes give a data set or an error, and a failed load leaves the
// previous map untouched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/data_set.h"
#include "fuzz/fuzz_checks.h"

using flowmap::fuzz::require;

namespace {

// A successful load must give a source node with flow 0 and destinations that are leaves without a
// parent, since no tree is built yet. Every node must also be finite and inside the corners the
// set reports.
void checkLoaded(const flowmap::DataSet& set) {
  require(set.isLoaded(), "a successful load marks the data set loaded");
  const flowmap::FlowNode* source = set.source();
  require(source != nullptr, "a successful load has a source");
  require(source->kind == flowmap::NodeKind::Source && source->flow == 0.0f,
          "the source is a source node with flow 0");
  const flowmap::Vec2 low = set.minCorner();
  const flowmap::Vec2 high = set.maxCorner();
  // The bounds are inclusive, so a set whose nodes all share one point, where low equals high,
  // still passes.
  const auto inside = [&](const flowmap::FlowNode* node) {
    const flowmap::Vec2 p = node->position;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(node->flow) && low.x <= p.x &&
           p.x <= high.x && low.y <= p.y && p.y <= high.y;
  };
  require(inside(source), "the source is finite and within the extents");
  for (const flowmap::FlowNode* node : set.destinations()) {
    require(
        node->kind == flowmap::NodeKind::Destination && !node->hasChildren() && !node->hasParent,
        "destinations come fresh from the reader");
    require(inside(node), "every destination is finite and within the extents");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  flowmap::DataSet set;
  // The reference map gives a known earlier state with one source and exactly one destination, for
  // comparison when the fuzzed load fails.
  const auto first = set.loadFromText("Before, 1, 2\nKept, 3, 4, 5\n", "before.flm");
  require(!first, "the reference map loads");
  // The pointer is kept so the check after a failed load can confirm the very same source node is
  // still in place, not just an equal one.
  const flowmap::FlowNode* before = set.source();

  if (const auto error = set.loadFromText(text, "fuzz.flm")) {
    require(!error->message.empty(), "an error says what is wrong");
    // One destination matches the single destination line of the reference map.
    require(set.source() == before && set.destinations().size() == 1,
            "a failed load keeps the previous map");
    return 0;
  }
  checkLoaded(set);
  return 0;
}
