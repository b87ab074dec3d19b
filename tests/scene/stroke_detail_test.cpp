// How many cross-sections a stroke needs on screen follows its size there: a couple for a
// short or straight one, all of them for a long bend, and a stroke inside one pixel says so.
#include <gtest/gtest.h>

#include "scene/stroke_detail.h"

namespace flowmap {
namespace {

struct DetailCase {
  const char* name;
  Stroke stroke;
  PixelScale scale;
  int step;
  bool belowPixel;
};

TEST(StrokeDetailTest, StepFollowsTheStrokesSizeAndBendOnScreen) {
  const Stroke straight{{{{-1, 0}, {0, 0}, {10, 0}, {11, 0}}}, 0.5f, 1.0f};
  const Stroke bend{{{{0, -10}, {0, 0}, {10, 0}, {20, 10}}}, 0.5f, 1.0f};
  const DetailCase cases[] = {
      {"straight, long", straight, {100, 100}, 40, false},
      {"bend, long", bend, {100, 100}, 1, false},
      {"bend, a few pixels", bend, {0.4f, 0.4f}, 40, false},
      // About 60 pixels long and turning a quarter: eight segments keep within half a pixel.
      {"bend, medium", bend, {4, 4}, 5, false},
      {"bend, inside a pixel", bend, {0.05f, 0.05f}, 40, true},
      {"bend, squeezed flat", bend, {100, 0.001f}, 40, false},
  };
  for (const DetailCase& c : cases) {
    std::array<StrokePair, strokeSections> pairs;
    ASSERT_TRUE(tessellateStroke(c.stroke, pairs)) << c.name;
    const StrokeDetail detail = chooseStrokeDetail(pairs, c.scale, 0.5f);
    EXPECT_EQ(detail.step, c.step) << c.name;
    EXPECT_EQ(detail.belowPixel, c.belowPixel) << c.name;
  }
}

TEST(StrokeDetailTest, PixelScaleOfAViewBox) {
  const PixelScale scale = pixelScale(-10, 10, -5, 5, 640, 480);
  EXPECT_FLOAT_EQ(scale.x, 32.0f);
  EXPECT_FLOAT_EQ(scale.y, 48.0f);
  // No usable extent: no scale, which draws full detail.
  const PixelScale none = pixelScale(3, 3, -5, 5, 640, 480);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
}

}  // namespace
}  // namespace flowmap
