#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "layout/layout_choice.h"
#include "scene/scene.h"
#include "tree/flow_node.h"
#include "tree/vec2.h"

namespace flowmap {

// What the two stroke widths are measured in: the map's own units, or pixels on screen, which
// keep a map of any size readable and stay the same at every zoom.
enum class WidthUnit { Map, Pixels };

// The widths a map starts with in either unit; in pixels they suit a map of any extent.
inline constexpr float kDefaultMinWidth = 0.02f, kDefaultMaxWidth = 1.5f;
inline constexpr float kDefaultMinPixels = 0.2f, kDefaultMaxPixels = 15.0f;
float defaultMinWidth(WidthUnit unit);
float defaultMaxWidth(WidthUnit unit);

struct SceneOptions {
  float minSplineWidth = kDefaultMinWidth;
  float maxSplineWidth = kDefaultMaxWidth;
  // Scenes are built from widths in map units: widths in pixels go through widthsInMapUnits
  // for the view they are drawn in first.
  WidthUnit widthUnit = WidthUnit::Map;
  bool showBoundingBoxes = false;
  // The flow drawn at the maximum width, in place of the map's total flow; so maps of
  // different totals can share one scale of widths.
  std::optional<float> widthReference;
  // Strokes and their hairlines in the colour of their flow on a ramp (see flow_colour.h),
  // rather than all in the stroke colour.
  bool colourByFlow = false;
  // Labels drawn over a white halo (scene.labelHalos), for text over strokes and land.
  bool labelHalos = false;

  bool operator==(const SceneOptions&) const = default;
};

// The options with both widths in map units for a view in which one pixel spans unitsPerPixel
// map units (see pixelSpan); options in map units come back as they are.
SceneOptions widthsInMapUnits(const SceneOptions& options, double unitsPerPixel);

// The face size of every label, in pixels.
inline constexpr std::int32_t labelSize = 18;

// Walks the finished tree from root; root may be null (empty scene). Boxes of inner nodes come
// first when shown (parent before child), then, depth-first, the stroke of each edge before
// everything below its child and each label after its node's subtree. layout is the one the
// tree was made with: a spiral tree's strokes step back by a share of the widths.
Scene buildScene(const FlowNode* root, const SceneOptions& options,
                 LayoutKind layout = LayoutKind::Clustered);

// Names the first kind of value in the scene that is not finite ("stroke width", "stroke
// control point", "box"), or nothing when all are. Flows that nearly cancel can push a width
// past the float range; no backend can draw such a value, so the programs refuse the map.
std::optional<std::string> findNonFinite(const Scene& scene);

// Stroke width of a node with flow f when the whole tree carries total: a linear blend from
// the minimum (no flow) to the maximum (all of it), in double precision. A total of 0 gives the
// minimum width for every node.
float strokeWidth(float f, float total, const SceneOptions& options);

// The flow the width rule measures shares of: the width reference when one is set, else the
// map's total.
float referenceFlow(const SceneOptions& options, float total);

}  // namespace flowmap
