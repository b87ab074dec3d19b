// How many cross-sections a stroke needs on screen follows its size there: a couple for a
// short or straight one, all of them for a long bend, and a stroke inside one pixel says so.
#include <gtest/gtest.h>

#include <set>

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

// A scene's details come in parts on several threads: every stroke gets its own, with the
// last stroke of each part and a count that does not divide evenly among them.
TEST(StrokeDetailTest, EveryStrokeOfALargeSceneGetsItsOwnDetail) {
  Scene scene;
  for (int i = 0; i < 5001; ++i) {
    const auto x = static_cast<float>(i % 97), y = static_cast<float>(i % 89);
    const auto bendX = static_cast<float>(i % 7), bendY = static_cast<float>(i % 5);
    scene.strokes.push_back(
        Stroke{{{{x - 1, y}, {x, y}, {x + 1 + bendX, y + bendY}, {x + 9, y - 3}}}, 0.5f, 1.0f});
  }
  const PixelScale scale{3.0f, 3.0f};
  const std::vector<StrokeDetail> details = strokeDetails(scene, scale);
  ASSERT_EQ(details.size(), scene.strokes.size());
  std::set<int> steps;
  for (std::size_t i = 0; i < details.size(); ++i) {
    std::array<StrokePair, strokeSections> pairs;
    ASSERT_TRUE(tessellateStroke(scene.strokes[i], pairs));
    const StrokeDetail alone = chooseStrokeDetail(pairs, scale, kDetailTolerance);
    ASSERT_EQ(details[i].step, alone.step) << i;
    ASSERT_EQ(details[i].belowPixel, alone.belowPixel) << i;
    ASSERT_EQ(details[i].thin, alone.thin) << i;
    steps.insert(alone.step);
  }
  EXPECT_GT(steps.size(), 1u);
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
