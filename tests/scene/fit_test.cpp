// Fitting the view to the whole map with its labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "scene/fit.h"
#include "scene/open_map.h"
#include "scene/stroke_geometry.h"

namespace flowmap {
namespace {

// 50 pixels wide, 12 above the baseline and 4 below.
constexpr LabelExtents kName{0, -4, 50, 12};

// The pixels the map covers: every ribbon vertex and every label's ink at its own spot.
struct Covered {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void add(double x, double y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

Covered covered(const Scene& scene, const PixelMap& map) {
  Covered c;
  for (const Stroke& stroke : scene.strokes) {
    std::array<StrokePair, strokeSections> pairs;
    if (!tessellateStroke(stroke, pairs)) continue;
    for (const StrokePair& p : pairs) {
      c.add(map.pictureX(p.left.x), map.pictureY(p.left.y));
      c.add(map.pictureX(p.right.x), map.pictureY(p.right.y));
    }
  }
  for (const Label& label : scene.labels) {
    int x = 0, y = 0;
    ownPen(map, label, x, y);
    const PixelBox box = inkBox(kName, x, y);
    c.add(box.x0, box.y0);
    c.add(box.x1, box.y1);
  }
  return c;
}

struct FitCase {
  const char* name;
  const char* text;
  int width, height;
  bool acrossLimits;  // which axis the map fills
};

TEST(FitTest, WideAndTallMapsFillTheViewWithAMargin) {
  const FitCase cases[] = {
      {"wide map", "S, 0, 0\nA, 100, 10, 5\nB, 50, -10, 3\n", 640, 480, true},
      {"tall map", "S, 0, 0\nA, 10, 100, 5\nB, -10, 50, 3\n", 640, 480, false},
      {"wide map in a tall view", "S, 0, 0\nA, 100, 10, 5\nB, 50, -10, 3\n", 300, 700, true},
      {"tall map in a wide view", "S, 0, 0\nA, 10, 100, 5\nB, -10, 50, 3\n", 1000, 300, false},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenedMap opened = openMapFromText(c.text, "map.flm", {});
    ASSERT_FALSE(opened.error);
    const DataSet& data = opened.map->data;
    ViewState view;
    view.viewWidth = c.width;
    view.viewHeight = c.height;
    view.zoom = 3.7f;  // whatever the view was before
    view.centerX = -400;
    const std::vector<LabelExtents> extents(opened.scene.labels.size(), kName);
    const ViewState fitted =
        fitView(view, data.minCorner(), data.maxCorner(), opened.scene, extents);
    EXPECT_EQ(fitted.scaleX, view.scaleX);
    EXPECT_EQ(fitted.scaleY, view.scaleY);
    const PixelMap map(computeViewBox(fitted, true, data.minCorner(), data.maxCorner()), c.width,
                       c.height);
    const Covered got = covered(opened.scene, map);
    // Inside with the margin (a pen may round half a pixel either way).
    EXPECT_GE(got.x0, fitMargin - 1);
    EXPECT_LE(got.x1, c.width - fitMargin + 1);
    EXPECT_GE(got.y0, fitMargin - 1);
    EXPECT_LE(got.y1, c.height - fitMargin + 1);
    // Filling the limiting axis, centred on the other.
    if (c.acrossLimits) {
      EXPECT_NEAR(got.x1 - got.x0, c.width - 2 * fitMargin, 1.5);
      EXPECT_NEAR((got.y0 + got.y1) / 2, c.height / 2.0, 1.0);
    } else {
      EXPECT_NEAR(got.y1 - got.y0, c.height - 2 * fitMargin, 1.5);
      EXPECT_NEAR((got.x0 + got.x1) / 2, c.width / 2.0, 1.0);
    }
    // Fitting again changes nothing.
    const ViewState again =
        fitView(fitted, data.minCorner(), data.maxCorner(), opened.scene, extents);
    EXPECT_NEAR(again.zoom, fitted.zoom, 1e-5f * fitted.zoom);
  }
}

TEST(FitTest, LabelsWiderThanTheViewStillGetTheMapCentred) {
  const OpenedMap opened = openMapFromText("S, 0, 0\nA, 10, 0, 5\n", "map.flm", {});
  ASSERT_FALSE(opened.error);
  const DataSet& data = opened.map->data;
  ViewState view;
  view.viewWidth = 80;
  view.viewHeight = 80;
  const std::vector<LabelExtents> huge(2, LabelExtents{0, -4, 500, 12});
  const ViewState fitted = fitView(view, data.minCorner(), data.maxCorner(), opened.scene, huge);
  EXPECT_GT(fitted.zoom, 0.0f);
  EXPECT_NEAR(fitted.centerX, 5.0f, 1.0f);

  // One point and no labels: nothing to fit, the view is only centred.
  const OpenedMap point = openMapFromText("S, 3, 4\n", "point.flm", {});
  ASSERT_FALSE(point.error);
  const ViewState centred =
      fitView(view, point.map->data.minCorner(), point.map->data.maxCorner(), point.scene, {});
  EXPECT_EQ(centred.zoom, view.zoom);
  EXPECT_EQ(centred.centerX, 3.0f);
  EXPECT_EQ(centred.centerY, 4.0f);
}

}  // namespace
}  // namespace flowmap
