#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/font_face.h"
#include "scene/pixel_map.h"
#include "scene/scene.h"
#include "tree/flow_node.h"

namespace flowmap {

// A label's ink around its pen (the left end of its baseline), whole pixels, x right and y up
// as glyph metrics are: the ink covers [left, right) x [bottom, top). Glyphs that stand between
// pixels are covered by the whole pixels they touch.
struct LabelExtents {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
  bool empty() const { return right <= left || top <= bottom; }
};

// Picture pixels [x0, x1) x [y0, y1), origin top-left, y down.
struct PixelBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

// True when the boxes share a pixel; boxes that only touch do not overlap.
bool overlaps(const PixelBox& a, const PixelBox& b);
// True when the box lies within a picture of width x height pixels.
bool inside(const PixelBox& box, int width, int height);

// The ink extents of text set at size pixels in face (the glyphs every back end draws).
LabelExtents measureLabel(FontFace& face, std::string_view text, int size);
// The extents of every label of the scene, in the order of scene.labels.
std::vector<LabelExtents> measureLabels(const Scene& scene, FontFace& face);

// The order in which labels claim room: the source first, then the places by flow, largest
// first, ties in file order (destinations lists the map's destinations in file order). Labels
// with no node come last, in their scene order.
std::vector<std::uint32_t> labelImportance(const Scene& scene,
                                           const std::vector<FlowNode*>& destinations);

// Where a label may go, in the order tried: its own spot (the text to the right of the anchor,
// on its baseline, where every label stands without placement), left of the anchor, centred
// above it, centred below it.
enum class LabelSpot : std::uint8_t { Own, Left, Above, Below };
inline constexpr LabelSpot labelSpots[] = {LabelSpot::Own, LabelSpot::Left, LabelSpot::Above,
                                           LabelSpot::Below};

struct PlacedLabel {
  bool shown = false;
  LabelSpot spot = LabelSpot::Own;
  // The pen in the picture (whole pixels, y down) and the ink's box: where the label is drawn
  // when shown, or where its own spot would have put it when hidden.
  int penX = 0;
  int penY = 0;
  PixelBox box;
};

// The pen of a label at its own spot: the pixel where OpenGL draws from the label's integer
// anchor (a raster position falls to the nearest pixel corner).
void ownPen(const PixelMap& map, const Label& label, int& penX, int& penY);

// The box of a label whose pen stands at (penX, penY).
PixelBox inkBox(const LabelExtents& extents, int penX, int penY);

// Where the pen of a label goes at a spot, from its own pen (penX, penY), in place.
void spotPen(LabelSpot spot, const LabelExtents& extents, int& penX, int& penY);

// Places the labels in the order of importance: each takes the first of its spots whose box
// lies inside the picture and overlaps no label placed before it, or is hidden when none
// does. One entry per scene label, in the order of scene.labels.
std::vector<PlacedLabel> placeLabels(const Scene& scene, const std::vector<LabelExtents>& extents,
                                     const std::vector<std::uint32_t>& importance,
                                     const PixelMap& map);

}  // namespace flowmap
