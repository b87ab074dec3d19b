#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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
// above it, centred below it, then the four corners: above right, below right, above left,
// below left. A label of high importance that finds none of these free may stand further out,
// joined to its place by a leader line (Leader).
enum class LabelSpot : std::uint8_t {
  Own,
  Left,
  Above,
  Below,
  AboveRight,
  BelowRight,
  AboveLeft,
  BelowLeft,
  Leader
};
inline constexpr LabelSpot labelSpots[] = {
    LabelSpot::Own,        LabelSpot::Left,       LabelSpot::Above,     LabelSpot::Below,
    LabelSpot::AboveRight, LabelSpot::BelowRight, LabelSpot::AboveLeft, LabelSpot::BelowLeft};

// How many labels, in the order of importance, may be drawn away from their place with a
// leader: the source and the largest places. More leaders would crowd the picture with lines.
inline constexpr std::size_t leaderLabels = 20;
// How many of those, the source and the ten largest places, may also take the far positions,
// with long leaders, where a crowded hub leaves no room nearer.
inline constexpr std::size_t farLeaderLabels = 11;

// The colour leaders are drawn in, a dark grey that reads as neither stroke nor text.
inline constexpr std::array<float, 3> leaderColor{0.35f, 0.35f, 0.35f};

// A thin line from a place (x0, y0) to the label drawn away from it (x1, y1, two pixels short
// of the label's box), picture pixels, origin top-left, y down.
struct LeaderLine {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
};

struct PlacedLabel {
  bool shown = false;
  LabelSpot spot = LabelSpot::Own;
  // The pen in the picture (whole pixels, y down) and the ink's box: where the label is drawn
  // when shown, or where its own spot would have put it when hidden.
  int penX = 0;
  int penY = 0;
  PixelBox box;
  // For a label shown at LabelSpot::Leader, the line that joins it to its place.
  std::optional<LeaderLine> leader;
};

// The pen of a label at its own spot: the pixel where OpenGL draws from the label's anchor (a
// raster position falls to the nearest pixel corner).
void ownPen(const PixelMap& map, const Label& label, int& penX, int& penY);

// Where the place a label names lies in the picture (fractional pixels, y down): its node's
// position, or the label's anchor for a label without a node. Leaders start there, and less
// important labels keep clear of it.
void placePoint(const PixelMap& map, const Label& label, double& x, double& y);

// The pixels around a place that no less important label may cover: the 3 x 3 pixels centred
// on the one that holds it, clipped to the picture (empty when it lies outside).
PixelBox placeGuard(double x, double y, int width, int height);

// What the labels before a leading label keep clear of while they can: its place's guard grown
// by the label's ink height on every side, clipped to the picture, so that the label can
// still stand beside its place or its leader get out of a crowd.
PixelBox leaderRoom(const PixelBox& guard, const LabelExtents& extents, int width, int height);

// The box of a label whose pen stands at (penX, penY).
PixelBox inkBox(const LabelExtents& extents, int penX, int penY);

// Where the pen of a label goes at one of labelSpots, from its own pen (penX, penY), in place.
void spotPen(LabelSpot spot, const LabelExtents& extents, int& penX, int& penY);

// One place a label may take further out: its pen and box, and the leader to its place.
struct LeaderSpot {
  int penX = 0;
  int penY = 0;
  PixelBox box;
  LeaderLine leader;
};

// The positions further out, in the order tried (rings of growing distance around the place
// at (x, y), sixteen directions on each; with far, then the far rings, sixty-four directions
// on each); visit returns true to stop.
void forEachLeaderSpot(const LabelExtents& extents, double x, double y, bool far,
                       const std::function<bool(const LeaderSpot&)>& visit);

// Calls visit(x, y) for every pixel a leader line passes through (a line one pixel wide), from
// the place to the label; visit returns false to stop the walk, which then returns false.
bool forEachLeaderPixel(const LeaderLine& leader, const std::function<bool(int, int)>& visit);

// Places the labels in the order of importance: each takes the first of its spots whose box
// lies inside the picture, overlaps no label or leader placed before it and covers no place
// of a more important label; then, for one of the first leaderLabels whose place lies inside
// the picture, the first position further out whose box and leader keep those rules likewise
// (the first farLeaderLabels reach the far rings too). Those leading labels also spare the
// rooms of the other leading ones (leaderRoom), so that the largest places around an early
// label stay clear; only one that finds no room so tries again without. Once the first
// farLeaderLabels have been placed so, each of them left hidden tries again against the others
// as placed (clear of all their places), then by moving one of them aside: itself placed
// first, the other after it, kept only when both find room. A label that finds no room is
// hidden. One entry per scene label, in the order of scene.labels.
std::vector<PlacedLabel> placeLabels(const Scene& scene, const std::vector<LabelExtents>& extents,
                                     const std::vector<std::uint32_t>& importance,
                                     const PixelMap& map);

}  // namespace flowmap
