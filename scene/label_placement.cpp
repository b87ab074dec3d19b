#include "scene/label_placement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace flowmap {

namespace {

// Pixels between the anchor and a label moved off its own spot.
constexpr int kGap = 3;

// A picture coordinate as a whole pixel, kept within a range where box arithmetic cannot
// overflow; labels that far out lie outside any picture anyway.
int wholePixel(double value) {
  constexpr double kLimit = 1e9;
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// The pixels the placed labels cover, one bit each. Placed boxes never overlap, so a box is
// free exactly when none of its pixels is taken. Every box given to it lies inside the picture
// and is not empty.
class TakenPixels {
 public:
  TakenPixels(int width, int height)
      : words_((static_cast<std::size_t>(width) + 63) / 64),
        bits_(words_ * static_cast<std::size_t>(height), 0) {}

  bool free(const PixelBox& box) const {
    for (int y = box.y0; y < box.y1; ++y) {
      const std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y) * words_;
      for (int w = box.x0 / 64; w <= (box.x1 - 1) / 64; ++w) {
        if (row[w] & mask(box, w)) return false;
      }
    }
    return true;
  }

  void take(const PixelBox& box) {
    for (int y = box.y0; y < box.y1; ++y) {
      std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y) * words_;
      for (int w = box.x0 / 64; w <= (box.x1 - 1) / 64; ++w) row[w] |= mask(box, w);
    }
  }

 private:
  // The bits of word w (pixels 64 w to 64 w + 63 of a row) that the box covers.
  static std::uint64_t mask(const PixelBox& box, int w) {
    const int from = std::max(box.x0 - 64 * w, 0);
    const int to = std::min(box.x1 - 64 * w, 64);  // exclusive
    const std::uint64_t below = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    return below & (~std::uint64_t{0} << from);
  }

  std::size_t words_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace

bool overlaps(const PixelBox& a, const PixelBox& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const PixelBox& box, int width, int height) {
  return box.x0 >= 0 && box.y0 >= 0 && box.x1 <= width && box.y1 <= height;
}

LabelExtents measureLabel(FontFace& face, std::string_view text, int size) {
  const std::vector<PlacedGlyph> glyphs = face.layout(text, size);
  LabelExtents e;
  bool first = true;
  for (const PlacedGlyph& p : glyphs) {
    const int left = static_cast<int>(std::floor(p.x));
    const int bottom = static_cast<int>(std::floor(p.y));
    const int right = static_cast<int>(std::ceil(p.x + static_cast<float>(p.glyph->width)));
    const int top = static_cast<int>(std::ceil(p.y + static_cast<float>(p.glyph->rows)));
    if (first) {
      e = {left, bottom, right, top};
      first = false;
      continue;
    }
    e.left = std::min(e.left, left);
    e.bottom = std::min(e.bottom, bottom);
    e.right = std::max(e.right, right);
    e.top = std::max(e.top, top);
  }
  return e;
}

std::vector<LabelExtents> measureLabels(const Scene& scene, FontFace& face) {
  std::vector<LabelExtents> extents;
  extents.reserve(scene.labels.size());
  for (const Label& label : scene.labels) {
    extents.push_back(measureLabel(face, label.text, label.size));
  }
  return extents;
}

std::vector<std::uint32_t> labelImportance(const Scene& scene,
                                           const std::vector<FlowNode*>& destinations) {
  // Each place's position in the file, by node: an open-addressed table, several times faster
  // to fill and ask than a node-based map on a hundred thousand places.
  const int bits = static_cast<int>(std::bit_width(destinations.size() * 2 + 1));
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  struct Slot {
    const FlowNode* node = nullptr;
    std::uint32_t order = 0;
  };
  std::vector<Slot> table(mask + 1);
  const auto slotOf = [&](const FlowNode* node) {
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node));
    std::size_t i = static_cast<std::size_t>((key >> 4) * 0x9E3779B97F4A7C15ull >> (64 - bits));
    while (table[i].node != nullptr && table[i].node != node) i = (i + 1) & mask;
    return i;
  };
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    const std::size_t slot = slotOf(destinations[i]);
    if (table[slot].node == nullptr) table[slot] = {destinations[i], static_cast<std::uint32_t>(i)};
  }

  // One sort key per label: the group (0 the source, 1 a place, 2 no node), then the flow,
  // largest first, then the position in the file (places) or in the scene (the others).
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(scene.labels.size());
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    const FlowNode* node = scene.labels[i].node;
    std::uint64_t group = 2, flowKey = 0, order = i;
    if (node != nullptr && node->kind == NodeKind::Source) {
      group = 0;
    } else if (node != nullptr) {
      group = 1;
      // Float bits made to sort as unsigned integers, then turned round: largest first.
      std::uint32_t b = std::bit_cast<std::uint32_t>(node->flow);
      b = (b & 0x80000000u) != 0 ? ~b : b | 0x80000000u;
      flowKey = ~b;
      const Slot& slot = table[slotOf(node)];
      order = slot.node == node ? slot.order : destinations.size() + i;
    }
    keys[i] = {group << 62 | flowKey << 30 | (order & ((1u << 30) - 1)),
               static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint32_t> ranked(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) ranked[i] = keys[i].second;
  return ranked;
}

void ownPen(const PixelMap& map, const Label& label, int& penX, int& penY) {
  // OpenGL's window y grows upwards; a raster position at w draws from pixel ceil(w - 0.5).
  const double windowX = map.pictureX(label.x);
  const double windowY = map.height() - map.pictureY(label.y);
  penX = wholePixel(std::ceil(windowX - 0.5));
  penY = map.height() - wholePixel(std::ceil(windowY - 0.5));
}

PixelBox inkBox(const LabelExtents& e, int penX, int penY) {
  return {penX + e.left, penY - e.top, penX + e.right, penY - e.bottom};
}

void spotPen(LabelSpot spot, const LabelExtents& e, int& penX, int& penY) {
  switch (spot) {
    case LabelSpot::Own:
      return;
    case LabelSpot::Left:
      // The ink ends kGap left of the anchor, on the same baseline.
      penX -= kGap + e.right;
      return;
    case LabelSpot::Above:
      // Centred on the anchor; the ink's lowest row kGap above it.
      penX -= (e.left + e.right) / 2;
      penY += e.bottom - kGap;
      return;
    case LabelSpot::Below:
      // Centred on the anchor; the ink's top row kGap below it.
      penX -= (e.left + e.right) / 2;
      penY += e.top + kGap;
      return;
  }
}

std::vector<PlacedLabel> placeLabels(const Scene& scene, const std::vector<LabelExtents>& extents,
                                     const std::vector<std::uint32_t>& importance,
                                     const PixelMap& map) {
  const int width = map.width();
  const int height = map.height();
  // The order of importance jumps around memory, and a lookup that misses the cache costs more
  // than placing a label. So each label's pen and extents are gathered into that order first
  // (loads that do not wait for one another), placed in one pass that reads them in turn, and
  // the results scattered back at the end.
  std::vector<PlacedLabel> ranked(importance.size());
  std::vector<LabelExtents> ink(importance.size());
  for (std::size_t k = 0; k < importance.size(); ++k) {
    const std::uint32_t index = importance[k];
    ownPen(map, scene.labels[index], ranked[k].penX, ranked[k].penY);
    ink[k] = extents[index];
  }
  TakenPixels taken(width, height);
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    PlacedLabel& result = ranked[k];
    const LabelExtents& e = ink[k];
    const int penX = result.penX, penY = result.penY;
    result.box = inkBox(e, penX, penY);
    if (e.empty()) {
      // Nothing to draw and nothing to collide with; shown while its anchor is in the picture.
      result.box = {penX, penY, penX, penY};
      result.shown = penX >= 0 && penY >= 0 && penX < width && penY < height;
      continue;
    }
    for (const LabelSpot spot : labelSpots) {
      int x = penX, y = penY;
      spotPen(spot, e, x, y);
      const PixelBox box = inkBox(e, x, y);
      if (!inside(box, width, height) || !taken.free(box)) continue;
      taken.take(box);
      result = {true, spot, x, y, box};
      break;
    }
  }
  std::vector<PlacedLabel> placed(scene.labels.size());
  for (std::size_t k = 0; k < ranked.size(); ++k) placed[importance[k]] = ranked[k];
  return placed;
}

}  // namespace flowmap
