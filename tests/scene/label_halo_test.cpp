// A label's halo: its coverage grown by about one and a half pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/label_halo.h"

namespace flowmap {
namespace {

TEST(LabelHaloTest, InkGrowsByOneAndAHalfPixelsFadingAtTheEdge) {
  // One fully inked pixel at (1, 1) of a 3 x 3 image whose lower-left corner stands at
  // (5, -2) from the pen.
  LabelImage text{5, -2, 3, 3, std::vector<std::uint8_t>(9, 0)};
  text.alpha[4] = 255;
  const LabelImage halo = labelHalo(text);
  ASSERT_EQ(halo.width, 7);
  ASSERT_EQ(halo.height, 7);
  EXPECT_EQ(halo.offsetX, 3);
  EXPECT_EQ(halo.offsetY, -4);
  const auto at = [&](int dx, int dy) {  // from the inked pixel, now at (3, 3)
    return int{halo.alpha[static_cast<std::size_t>(3 + dy) * 7 + (3 + dx)]};
  };
  // The pixel's edge lies half a pixel from its centre; the halo reaches 1.5 beyond it. Whole
  // within, and the pixels that the halo's edge crosses in part.
  const struct {
    int dx, dy, alpha;
  } cases[] = {
      {0, 0, 255}, {1, 0, 255},  {0, -1, 255}, {1, 1, 255},  // the ink and its neighbours
      {2, 0, 128}, {0, 2, 128},                              // the edge through their centres
      {2, 1, 67},  {-1, -2, 67},                             // 2.24 pixels away: a quarter
      {2, 2, 0},   {-2, 2, 0},                               // 2.83 pixels away: beyond
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    EXPECT_EQ(at(c.dx, c.dy), c.alpha);
  }
  // Half the ink, half the halo.
  text.alpha[4] = 100;
  EXPECT_EQ(labelHalo(text).alpha[3 * 7 + 4], 100);
  // Where ink is near from several sides the strongest wins, not the nearest nor their sum:
  // full ink two pixels left (half the halo) over half ink next to it.
  text.alpha[3] = 255;
  EXPECT_EQ(labelHalo(text).alpha[3 * 7 + 4], 128);
}

}  // namespace
}  // namespace flowmap
