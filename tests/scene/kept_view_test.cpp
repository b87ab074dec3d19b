// Another map of the same tables in place of the one shown: the same part of the world stays
// in view at the same size, whatever the new map's extents and, for a projection centred on
// the source, its plane.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "scene/kept_view.h"
#include "scene/open_map.h"

namespace flowmap {
namespace {

// A plane centred on a meridian: x is the longitude less that meridian's.
class ShiftedPlane : public PlaneProjection {
 public:
  explicit ShiftedPlane(double centre) : centre_(centre) {}
  std::optional<ProjectionFailure> forward(std::span<double> x, std::span<double>) const override {
    for (double& v : x) v -= centre_;
    return std::nullopt;
  }
  bool inverse(std::span<double> x, std::span<double>) const override {
    for (double& v : x) v += centre_;
    return true;
  }
  std::string definition() const override { return "shifted " + std::to_string(centre_); }

 private:
  double centre_;
};

std::shared_ptr<const LaidOutMap> open(const std::string& text, bool projected) {
  OpenOptions options;
  // Centred on the source's longitude, as the world projections are.
  if (projected) {
    options.projection = [](Vec2 source, std::string&) {
      return std::make_shared<ShiftedPlane>(static_cast<double>(source.x));
    };
  }
  const OpenedMap opened = openMapFromText(text, "m.flm", options);
  EXPECT_FALSE(opened.error) << opened.error->toString();
  return opened.map;
}

// The box the view shows, a map of one point measured as the view measures it.
ViewBox boxOf(const ViewState& view, const LaidOutMap& map, float loneSpan = kLoneSpan) {
  const Extents extents = viewExtents(map.data.minCorner(), map.data.maxCorner(), loneSpan);
  return computeViewBox(view, true, extents.minCorner, extents.maxCorner);
}

void expectSameSize(const ViewBox& a, const ViewBox& b) {
  EXPECT_FLOAT_EQ(a.right - a.left, b.right - b.left);
  EXPECT_FLOAT_EQ(a.top - a.bottom, b.top - b.bottom);
}

// Extents 40 wide around a source at 10, then 10 wide around a source at 30.
constexpr const char* kWide = "A, 10, 0\nB, 30, 5, 4\nC, -10, -5, 2\n";
constexpr const char* kNarrow = "D, 30, 0\nE, 35, 2, 1\nF, 25, -1, 7\n";

TEST(KeptViewTest, TheSameBoxAndCentreAfterAMapOfOtherExtents) {
  ViewState view;
  view.zoom = 0.4f;
  view.scaleX = 1.2f;
  view.centerX = 12.0f;
  view.centerY = -3.0f;
  view.viewWidth = 800;
  view.viewHeight = 500;
  const auto wide = open(kWide, false);
  const auto narrow = open(kNarrow, false);
  ASSERT_TRUE(wide && narrow);

  const ViewState kept = keepView(view, *wide, *narrow);
  EXPECT_FLOAT_EQ(kept.zoom, 0.4f * 4.0f);  // the extents are a quarter as wide
  EXPECT_EQ(kept.centerX, view.centerX);
  EXPECT_EQ(kept.centerY, view.centerY);
  EXPECT_EQ(kept.scaleX, view.scaleX);
  EXPECT_EQ(kept.scaleY, view.scaleY);
  const ViewBox before = boxOf(view, *wide);
  const ViewBox after = boxOf(kept, *narrow);
  EXPECT_FLOAT_EQ(after.left, before.left);
  EXPECT_FLOAT_EQ(after.right, before.right);
  EXPECT_FLOAT_EQ(after.top, before.top);
  EXPECT_FLOAT_EQ(after.bottom, before.bottom);

  // A map of the source alone has extents of no size; measured at the span it is shown at, it
  // keeps the box's size too, and the way back shows the first map as it was.
  const auto alone = open("G, 3, 4\n", false);
  ASSERT_TRUE(alone);
  for (const float lone : {kLoneSpan, 360.0f}) {
    const ViewState there = keepView(view, *wide, *alone, lone);
    ASSERT_TRUE(std::isfinite(there.zoom) && there.zoom > 0.0f);
    expectSameSize(boxOf(there, *alone, lone), before);
    const ViewState back = keepView(there, *alone, *wide, lone);
    EXPECT_FLOAT_EQ(back.zoom, view.zoom);
    expectSameSize(boxOf(back, *wide), before);
  }
}

TEST(KeptViewTest, TheCentreIsTheSamePlaceInAPlaneCentredOnAnotherSource) {
  const auto wide = open(kWide, true);      // centred on longitude 10
  const auto narrow = open(kNarrow, true);  // on longitude 30
  ASSERT_TRUE(wide && narrow);
  ViewState view;
  view.centerX = 5.0f;  // longitude 15
  view.centerY = 2.0f;
  const ViewState kept = keepView(view, *wide, *narrow);
  EXPECT_FLOAT_EQ(kept.centerX, -15.0f);
  EXPECT_EQ(kept.centerY, 2.0f);
  // The same plane (another year of the same source): the centre is left alone.
  EXPECT_EQ(keepView(view, *wide, *open(kWide, true)).centerX, 5.0f);
}

}  // namespace
}  // namespace flowmap
