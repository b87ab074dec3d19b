// An export with widths in pixels: every stroke is as wide on the picture as the width rule
// makes it in pixels, whatever the map's scale and however the view is fitted, and the spiral
// layout keeps places clear of those widths. A map of its source alone is shown around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "layout/edge_curve.h"
#include "output/export_run.h"
#include "scene/pixel_map.h"

namespace flowmap {
namespace {

// A source and six stops around it, about 0.1 across in longitude and latitude, every
// coordinate multiplied by factor.
std::string cityMap(double factor) {
  const double places[][3] = {{2.35, 48.85, 0},  {2.39, 48.87, 40}, {2.31, 48.83, 25},
                              {2.36, 48.90, 12}, {2.30, 48.88, 7},  {2.40, 48.81, 3},
                              {2.33, 48.86, 1}};
  std::string text;
  for (int i = 0; i < 7; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, i == 0 ? "P%d, %.9g, %.9g\n" : "P%d, %.9g, %.9g, %g\n", i,
                  places[i][0] * factor, places[i][1] * factor, places[i][2]);
    text += line;
  }
  return text;
}

// An export run with all it refers to.
struct Exported {
  ExportOptions options;
  OpenedMap opened;
  std::unique_ptr<ExportRun> run;
};

std::unique_ptr<Exported> exportOf(const ExportOptions& options, const std::string& text,
                                   const BasemapLayer* basemap = nullptr) {
  auto e = std::make_unique<Exported>();
  e->options = options;
  e->opened = openMapFromText(text, "city.flm", exportOpenOptions(e->options, {}));
  if (!e->opened.map) {
    ADD_FAILURE() << (e->opened.error ? e->opened.error->toString() : "no map");
    return nullptr;
  }
  e->run = std::make_unique<ExportRun>(e->options, *e->opened.map, e->opened.scene, basemap);
  if (const auto error = e->run->prepare()) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  return e;
}

ExportOptions pixelOptions(float min, float max) {
  ExportOptions options;
  options.format = "svg";
  options.width = 400;
  options.height = 300;
  options.scene.widthUnit = WidthUnit::Pixels;
  options.scene.minSplineWidth = min;
  options.scene.maxSplineWidth = max;
  return options;
}

TEST(ExportRunTest, WidthsInPixelsAreThoseWidthsOnThePicture) {
  for (const double factor : {1.0, 1000.0}) {
    for (const bool fit : {false, true}) {
      for (const LayoutKind kind : {LayoutKind::Clustered, LayoutKind::Spiral}) {
        // The spiral layout takes minutes over a map a tenth of a degree across: its case is
        // the map a thousand times larger.
        if (kind == LayoutKind::Spiral && factor < 1000.0) continue;
        SCOPED_TRACE(std::to_string(factor) + (fit ? " fitted " : " ") +
                     std::string(layoutName(kind)));
        ExportOptions options = pixelOptions(1.0f, 12.0f);
        options.fit = fit;
        options.layout.kind = kind;
        const auto e = exportOf(options, cityMap(factor));
        ASSERT_TRUE(e);
        const PixelMap picture(e->run->viewBox(), options.width, options.height);
        const double span = std::sqrt(picture.unitsPerPixelX() * picture.unitsPerPixelY());
        const float total = e->opened.map->root->flow;
        ASSERT_FALSE(e->run->scene().strokes.empty());
        for (const Stroke& stroke : e->run->scene().strokes) {
          const double pixels = static_cast<double>(stroke.width) / span;
          const double expected = static_cast<double>(flowWidth(stroke.flow, total, 1.0f, 12.0f));
          EXPECT_NEAR(pixels, expected, expected * 1e-4);
        }
      }
    }
  }
}

TEST(ExportRunTest, TheSpiralLayoutKeepsClearOfTheWidthsInMapUnits) {
  ExportOptions options = pixelOptions(2.0f, 40.0f);
  options.layout.kind = LayoutKind::Spiral;
  const std::string text = cityMap(1000.0);
  const auto pixels = exportOf(options, text);
  ASSERT_TRUE(pixels);
  const LaidOutMap& map = *pixels->opened.map;
  const double span = pixelSpan(exportViewState(options, map),
                                viewExtents(map.data.minCorner(), map.data.maxCorner()), 400, 300);
  const auto strokePoints = [](const Exported& e) {
    std::vector<Vec2> points;
    for (const Stroke& stroke : e.run->scene().strokes) {
      points.insert(points.end(), stroke.points.begin(), stroke.points.end());
    }
    return points;
  };
  // The same map in map units of the same widths: the same tree.
  ExportOptions inMap = options;
  inMap.scene = widthsInMapUnits(options.scene, span);
  const auto same = exportOf(inMap, text);
  ASSERT_TRUE(same);
  EXPECT_EQ(strokePoints(*pixels), strokePoints(*same));
  // Pixels taken for map units, far wider than these, make another tree.
  inMap.scene = options.scene;
  inMap.scene.widthUnit = WidthUnit::Map;
  const auto wrong = exportOf(inMap, text);
  ASSERT_TRUE(wrong);
  EXPECT_NE(strokePoints(*pixels), strokePoints(*wrong));
}

// A source without destinations has extents of no size: the picture is centred on it at the
// basemap's span, or without a basemap at a few map units.
TEST(ExportRunTest, AMapOfItsSourceAloneIsShownAroundIt) {
  BasemapLayer world;
  world.borders = {{{-180.0f, -90.0f}, {180.0f, 90.0f}}};
  const BasemapLayer* basemaps[] = {&world, nullptr};
  for (const BasemapLayer* basemap : basemaps) {
    ExportOptions options;
    options.format = "svg";
    options.width = 400;
    options.height = 300;
    const auto e = exportOf(options, "Kabul, 65, 33\n", basemap);
    ASSERT_TRUE(e);
    const ViewBox box = e->run->viewBox();
    const float span = basemap ? 360.0f : kLoneSpan;
    EXPECT_FLOAT_EQ((box.left + box.right) / 2.0f, 65.0f);
    EXPECT_FLOAT_EQ((box.top + box.bottom) / 2.0f, 33.0f);
    EXPECT_FLOAT_EQ(box.right - box.left, span * 400.0f / 300.0f);
    EXPECT_FLOAT_EQ(box.top - box.bottom, span * 1.45f);
  }
}

}  // namespace
}  // namespace flowmap
