#include "scene/label_placement.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace flowmap {

namespace {

// Pixels between the anchor and a label moved off its own spot.
constexpr int kGap = 3;

// Pixels between the end of a leader and its label's ink.
constexpr int kLeaderGap = 2;

// Distances of the rings from the place, in ink heights.
constexpr float kRingHeights[] = {1.5f, 2.5f, 3.5f, 5.0f, 7.0f, 9.5f, 12.5f};
// The rings only the largest places reach: out of a crowded hub into the empty parts of the
// picture around it, often a third of its height away.
constexpr float kFarRingHeights[] = {16.0f, 20.0f, 25.0f, 31.0f, 38.0f, 46.0f};
// Unit directions, y down: the compass points right, up-right, down-right, left, up-left,
// down-left, up and down first, then the eight between them.
constexpr float kDiagonal = 0.70710678f;
constexpr float kNear = 0.92387953f;  // cos 22.5 degrees
constexpr float kFar = 0.38268343f;   // sin 22.5 degrees
constexpr float kDirections[16][2] = {{1, 0},
                                      {kDiagonal, -kDiagonal},
                                      {kDiagonal, kDiagonal},
                                      {-1, 0},
                                      {-kDiagonal, -kDiagonal},
                                      {-kDiagonal, kDiagonal},
                                      {0, -1},
                                      {0, 1},
                                      {kNear, -kFar},
                                      {kNear, kFar},
                                      {-kNear, -kFar},
                                      {-kNear, kFar},
                                      {kFar, -kNear},
                                      {-kFar, -kNear},
                                      {kFar, kNear},
                                      {-kFar, kNear}};

// On the far rings spots in sixteen directions stand hundreds of pixels apart, so there the
// sixteen are followed by the 48 between them: a turn of 5.625 degrees each. Made by repeated
// rotation in plain arithmetic, so every machine has the same directions.
constexpr int kFineDirections = 64;
constexpr auto kFine = [] {
  std::array<std::array<float, 2>, kFineDirections> fine{};
  const double c = 0.99518472667219688624, s = 0.09801714032956060199;  // cos, sin 5.625 deg
  double x = 1.0, y = 0.0;
  for (auto& d : fine) {
    d = {static_cast<float>(x), static_cast<float>(y)};
    const double turned = x * c - y * s;
    y = x * s + y * c;
    x = turned;
  }
  return fine;
}();

// The pen moves of labelSpots for one label's extents: across, the ink starts kGap right of
// the anchor, ends kGap left of it, or is centred on it; down, the ink's lowest row stands
// kGap above the anchor or its top row kGap below it (or the baseline stays).
class PenMoves {
 public:
  explicit PenMoves(const LabelExtents& e)
      : across_{0, kGap - e.left, -(kGap + e.right), -(e.left + e.right) / 2},
        down_{0, e.bottom - kGap, e.top + kGap} {}
  void move(LabelSpot spot, int& penX, int& penY) const {
    const auto& m = kMoves[static_cast<std::size_t>(spot)];
    penX += across_[m[0]];
    penY += down_[m[1]];
  }

 private:
  enum Across : std::uint8_t { Stay, Right, Left, Centred };
  enum Down : std::uint8_t { Baseline, Above, Below };
  static constexpr std::uint8_t kMoves[][2] = {{Stay, Baseline},   // Own
                                               {Left, Baseline},   // Left
                                               {Centred, Above},   // Above
                                               {Centred, Below},   // Below
                                               {Right, Above},     // AboveRight
                                               {Right, Below},     // BelowRight
                                               {Left, Above},      // AboveLeft
                                               {Left, Below},      // BelowLeft
                                               {Stay, Baseline}};  // Leader: placed on its own
  int across_[4];
  int down_[3];
};

// A picture coordinate as a whole pixel, kept within a range where box arithmetic cannot
// overflow; labels that far out lie outside any picture anyway.
int wholePixel(double value) {
  constexpr double kLimit = 1e9;
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// The pixels the placed labels and leaders cover and the places that later labels keep clear
// of, one bit each. A box is free exactly when none of its pixels is taken. Every box given to
// it lies inside the picture and is not empty.
class TakenPixels {
 public:
  TakenPixels(int width, int height)
      : words_((static_cast<std::size_t>(width) + 63) / 64),
        bits_(words_ * static_cast<std::size_t>(height), 0) {}

  // Whether pixel (x, y) is taken: one bit, the cheapest test of all.
  bool taken(int x, int y) const {
    const auto column = static_cast<std::size_t>(x);
    return (bits_[static_cast<std::size_t>(y) * words_ + column / 64] >> (column % 64) & 1) != 0;
  }

  bool free(const PixelBox& box) const {
    // A label is narrower than 128 pixels but for long names: its box lies within two words
    // of a row, whose masks are made once.
    const auto first = static_cast<std::size_t>(box.x0) / 64;
    const auto last = static_cast<std::size_t>(box.x1 - 1) / 64;
    const std::uint64_t* rows = bits_.data() + first;
    const auto at = [&](int y) { return rows + static_cast<std::size_t>(y) * words_; };
    if (last - first <= 1) {
      const std::uint64_t m0 = mask(box, first), m1 = last > first ? mask(box, last) : 0;
      for (int y = box.y0; y < box.y1; ++y) {
        const std::uint64_t* row = at(y);
        if (((row[0] & m0) | (row[last - first] & m1)) != 0) return false;
      }
      return true;
    }
    for (int y = box.y0; y < box.y1; ++y) {
      const std::uint64_t* row = at(y);
      for (std::size_t w = first; w <= last; ++w) {
        if (row[w - first] & mask(box, w)) return false;
      }
    }
    return true;
  }

  void take(const PixelBox& box) {
    for (int y = box.y0; y < box.y1; ++y) {
      std::uint64_t* row = bits_.data() + static_cast<std::size_t>(y) * words_;
      for (auto w = static_cast<std::size_t>(box.x0) / 64;
           w <= static_cast<std::size_t>(box.x1 - 1) / 64; ++w) {
        row[w] |= mask(box, w);
      }
    }
  }

 private:
  // The bits of word w (pixels 64 w to 64 w + 63 of a row) that the box covers.
  static std::uint64_t mask(const PixelBox& box, std::size_t w) {
    const int start = 64 * static_cast<int>(w);
    const int from = std::max(box.x0 - start, 0);
    const int to = std::min(box.x1 - start, 64);  // exclusive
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
  const double windowX = map.pictureX(static_cast<double>(label.x));
  const double windowY = map.height() - map.pictureY(static_cast<double>(label.y));
  penX = wholePixel(std::ceil(windowX - 0.5));
  penY = map.height() - wholePixel(std::ceil(windowY - 0.5));
}

void placePoint(const PixelMap& map, const Label& label, double& x, double& y) {
  if (label.node != nullptr) {
    x = map.pictureX(static_cast<double>(label.node->position.x));
    y = map.pictureY(static_cast<double>(label.node->position.y));
  } else {
    x = map.pictureX(static_cast<double>(label.x));
    y = map.pictureY(static_cast<double>(label.y));
  }
}

PixelBox placeGuard(double x, double y, int width, int height) {
  if (!(x >= 0.0 && y >= 0.0 && x < width && y < height)) return {};
  const int px = static_cast<int>(x), py = static_cast<int>(y);
  return {std::max(px - 1, 0), std::max(py - 1, 0), std::min(px + 2, width),
          std::min(py + 2, height)};
}

PixelBox leaderRoom(const PixelBox& guard, const LabelExtents& e, int width, int height) {
  if (guard.x1 <= guard.x0) return guard;
  const int room = e.top - e.bottom;
  return {std::max(guard.x0 - room, 0), std::max(guard.y0 - room, 0),
          std::min(guard.x1 + room, width), std::min(guard.y1 + room, height)};
}

PixelBox inkBox(const LabelExtents& e, int penX, int penY) {
  return {penX + e.left, penY - e.top, penX + e.right, penY - e.bottom};
}

void forEachLeaderSpot(const LabelExtents& e, double x, double y, bool far,
                       const std::function<bool(const LeaderSpot&)>& visit) {
  const int width = e.right - e.left;
  const int height = e.top - e.bottom;
  const auto ring = [&](float heights, bool fine) {
    const double distance = static_cast<double>(heights) * std::max(height, 8);
    for (int k = 0; k < 16 + (fine ? kFineDirections : 0); ++k) {
      // The fine turns that are not one of the sixteen already tried.
      if (k >= 16 && (k - 16) % 4 == 0) continue;
      const float* d = k < 16 ? kDirections[k] : kFine[static_cast<std::size_t>(k - 16)].data();
      // The end of the leader, kLeaderGap short of the side of the box that faces the place.
      const int endX = static_cast<int>(std::lround(x + distance * static_cast<double>(d[0])));
      const int endY = static_cast<int>(std::lround(y + distance * static_cast<double>(d[1])));
      const int x0 = d[0] > 0.0f   ? endX + kLeaderGap
                     : d[0] < 0.0f ? endX - kLeaderGap - width
                                   : endX - width / 2;
      const int y0 = d[1] > 0.0f   ? endY + kLeaderGap
                     : d[1] < 0.0f ? endY - kLeaderGap - height
                                   : endY - height / 2;
      LeaderSpot spot;
      spot.penX = x0 - e.left;
      spot.penY = y0 + e.top;
      spot.box = inkBox(e, spot.penX, spot.penY);
      spot.leader = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(endX),
                     static_cast<float>(endY)};
      if (visit(spot)) return true;
    }
    return false;
  };
  for (const float heights : kRingHeights) {
    if (ring(heights, false)) return;
  }
  if (!far) return;
  for (const float heights : kFarRingHeights) {
    if (ring(heights, true)) return;
  }
}

bool forEachLeaderPixel(const LeaderLine& leader, const std::function<bool(int, int)>& visit) {
  // Steps of at most one pixel along the longer axis, from the place to the label.
  const double x0 = static_cast<double>(leader.x0), y0 = static_cast<double>(leader.y0);
  const double dx = static_cast<double>(leader.x1) - x0;
  const double dy = static_cast<double>(leader.y1) - y0;
  const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
  for (int i = 0; i <= steps; ++i) {
    const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
    const int px = static_cast<int>(std::floor(x0 + t * dx));
    const int py = static_cast<int>(std::floor(y0 + t * dy));
    if (!visit(px, py)) return false;
  }
  return true;
}

void spotPen(LabelSpot spot, const LabelExtents& e, int& penX, int& penY) {
  PenMoves(e).move(spot, penX, penY);
}

std::vector<PlacedLabel> placeLabels(const Scene& scene, const std::vector<LabelExtents>& extents,
                                     const std::vector<std::uint32_t>& importance,
                                     const PixelMap& map) {
  const int width = map.width();
  const int height = map.height();
  // The order of importance jumps around memory, and a lookup that misses the cache costs more
  // than placing a label. So each label's pen, place and extents are gathered into that order
  // first (loads that do not wait for one another), placed in one pass that reads them in
  // turn, each result written straight to its label. Fresh memory costs a page fault per page,
  // so what is gathered is kept small.
  struct Gathered {
    LabelExtents ink;
    int penX, penY;
    float placeX, placeY;
  };
  std::vector<Gathered> ranked(importance.size());
  // Labels are asked for well ahead, and their nodes once the labels have arrived.
  constexpr std::size_t kLabelsAhead = 16, kNodesAhead = 8;
  for (std::size_t k = 0; k < importance.size(); ++k) {
    if (k + kLabelsAhead < importance.size()) {
      __builtin_prefetch(&scene.labels[importance[k + kLabelsAhead]]);
    }
    if (k + kLabelsAhead < importance.size()) {
      __builtin_prefetch(&extents[importance[k + kLabelsAhead]]);
    }
    if (k + kNodesAhead < importance.size()) {
      __builtin_prefetch(scene.labels[importance[k + kNodesAhead]].node);
    }
    const std::uint32_t index = importance[k];
    const Label& label = scene.labels[index];
    Gathered& g = ranked[k];
    ownPen(map, label, g.penX, g.penY);
    double x = 0.0, y = 0.0;
    placePoint(map, label, x, y);
    g.placeX = static_cast<float>(x);
    g.placeY = static_cast<float>(y);
    g.ink = extents[index];
  }
  std::vector<PlacedLabel> placed(scene.labels.size());
  // What no label may cover (blocked): the labels and leaders drawn so far, and the places of
  // the labels already placed, shown or not. A leader keeps clear of labels and other leaders
  // only (drawn); a thin line over a place hides nothing.
  struct Taken {
    TakenPixels blocked, drawn;
  };
  Taken taken{TakenPixels(width, height), TakenPixels(width, height)};
  // The places of the most important labels are kept clear from the start, so that a label
  // placed early (the source's, above all) does not cover the largest places around it. Later
  // labels find them blocked already.
  const std::size_t leading = std::min(leaderLabels, ranked.size());
  std::vector<PixelBox> leadingPlaces(leading);
  for (std::size_t k = 0; k < leading; ++k) {
    leadingPlaces[k] = leaderRoom(placeGuard(static_cast<double>(ranked[k].placeX),
                                             static_cast<double>(ranked[k].placeY), width, height),
                                  ranked[k].ink, width, height);
  }
  const auto guardOf = [&](std::size_t k) {
    return placeGuard(static_cast<double>(ranked[k].placeX), static_cast<double>(ranked[k].placeY),
                      width, height);
  };
  // Free for the k-th label; spare keeps the places of the less important leading labels too.
  const auto free = [&](std::size_t k, const PixelBox& box, bool spare) {
    // Most boxes asked about are taken, and most of those in their middle: a one-pixel test
    // first.
    if (!inside(box, width, height) ||
        taken.blocked.taken((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2) ||
        !taken.blocked.free(box)) {
      return false;
    }
    for (std::size_t j = k + 1; spare && j < leading; ++j) {
      if (overlaps(box, leadingPlaces[j])) return false;
    }
    return true;
  };
  const auto draw = [&](const PixelBox& box) {
    taken.blocked.take(box);
    taken.drawn.take(box);
  };
  const auto drawLeader = [&](const LeaderLine& leader) {
    forEachLeaderPixel(leader, [&](int x, int y) {
      draw({x, y, x + 1, y + 1});
      return true;
    });
  };
  const auto lineFree = [&](const LeaderLine& leader) {
    return forEachLeaderPixel(leader, [&](int x, int y) {
      return x >= 0 && y >= 0 && x < width && y < height && taken.drawn.free({x, y, x + 1, y + 1});
    });
  };
  // Shows the k-th label at the first free position it may take, and draws it there; leaves
  // it as it was and returns false when there is none.
  const auto seek = [&](std::size_t k) {
    const Gathered& g = ranked[k];
    const LabelExtents& e = g.ink;
    if (e.empty()) return false;
    PlacedLabel& result = placed[importance[k]];
    const PenMoves moves(e);
    const double placeX = static_cast<double>(g.placeX), placeY = static_cast<double>(g.placeY);
    // A leading label that finds no room while sparing the places of the others takes the
    // first room that spares only the more important places: the source's name comes before
    // the places around it.
    const bool leads = k < leading;
    for (int pass = 0; pass < (leads ? 2 : 1); ++pass) {
      const bool spare = leads && pass == 0;
      for (const LabelSpot spot : labelSpots) {
        int x = g.penX, y = g.penY;
        moves.move(spot, x, y);
        const PixelBox box = inkBox(e, x, y);
        if (!free(k, box, spare)) continue;
        draw(box);
        result = {true, spot, x, y, box, std::nullopt};
        return true;
      }
      if (!leads || guardOf(k).x1 <= guardOf(k).x0) continue;
      bool found = false;
      forEachLeaderSpot(e, placeX, placeY, k < farLeaderLabels, [&](const LeaderSpot& spot) {
        if (!free(k, spot.box, spare) || !lineFree(spot.leader)) return false;
        draw(spot.box);
        drawLeader(spot.leader);
        result = {true, LabelSpot::Leader, spot.penX, spot.penY, spot.box, spot.leader};
        found = true;
        return true;
      });
      if (found) return true;
    }
    return false;
  };
  const std::size_t settled = std::min(farLeaderLabels, ranked.size());
  const auto takeGuard = [&](std::size_t k) {
    const PixelBox guard = guardOf(k);
    if (guard.x1 > guard.x0) taken.blocked.take(guard);
  };
  // The pixels as the first settled labels leave them, but for the label ranked moved (not
  // drawn, its place free) and the place of the one ranked walled.
  const auto retake = [&](std::size_t moved, std::size_t walled) {
    taken = Taken{TakenPixels(width, height), TakenPixels(width, height)};
    for (std::size_t i = 0; i < settled; ++i) {
      const PlacedLabel& p = placed[importance[i]];
      if (i == moved || !p.shown || ranked[i].ink.empty()) continue;
      draw(p.box);
      if (p.leader) drawLeader(*p.leader);
    }
    for (std::size_t i = 0; i < settled; ++i) {
      if (i != moved && i != walled) takeGuard(i);
    }
  };
  // In the order of importance, labels placed early can wall in a larger place's label that
  // would have fitted had they stood elsewhere (a name across the only way out of a crowded
  // hub). So each of the settled labels left hidden gets a second chance: first in what the
  // others leave free, then by moving one of them aside, itself placed first and the other
  // after it, kept only when both find room. Each stays clear of all the others' places here.
  // The labels after these are placed as before, against what these draw and their places.
  const auto rescue = [&] {
    for (bool progress = true; progress;) {
      progress = false;
      for (std::size_t k = 0; k < settled; ++k) {
        PlacedLabel& walled = placed[importance[k]];
        if (walled.shown || ranked[k].ink.empty()) continue;
        retake(k, k);
        if (seek(k)) {
          progress = true;
          continue;
        }
        const PlacedLabel hidden = walled;
        for (std::size_t j = settled; j-- > 0;) {
          if (j == k || !placed[importance[j]].shown || ranked[j].ink.empty()) continue;
          retake(j, k);
          takeGuard(j);
          if (!seek(k)) continue;
          takeGuard(k);
          if (seek(j)) {
            progress = true;
            break;
          }
          walled = hidden;
        }
      }
    }
    retake(settled, settled);
  };
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    const Gathered& g = ranked[k];
    PlacedLabel& result = placed[importance[k]];
    const LabelExtents& e = g.ink;
    result.penX = g.penX;
    result.penY = g.penY;
    result.box = inkBox(e, g.penX, g.penY);
    if (e.empty()) {
      // Nothing to draw and nothing to collide with; shown while its anchor is in the picture.
      result.box = {g.penX, g.penY, g.penX, g.penY};
      result.shown = g.penX >= 0 && g.penY >= 0 && g.penX < width && g.penY < height;
    } else {
      seek(k);
    }
    // Less important labels keep clear of this place.
    takeGuard(k);
    if (k + 1 == settled) rescue();
  }
  return placed;
}

}  // namespace flowmap
