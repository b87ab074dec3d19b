// The basemap in every back end that draws pictures: the GL display list (PNG) and SVG.
#include <gtest/gtest.h>

#include <string>

#include "export/svg_writer.h"
#include "render/offscreen.h"

namespace flowmap {
namespace {

// Land: a square with a square hole; a border across it; a stroke over both.
BasemapLayer squareWithHole() {
  BasemapLayer layer;
  layer.land.push_back(
      {{{-8, -8}, {8, -8}, {8, 8}, {-8, 8}}, {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}});
  layer.borders.push_back({{-8, 5}, {8, 5}});
  return layer;
}

Scene strokeOver() {
  Scene scene;
  scene.strokes.push_back(
      Stroke{{Vec2{-10, -6}, Vec2{-6, -6}, Vec2{6, -6}, Vec2{10, -6}}, 1.0f, 1});
  scene.order.push_back({Scene::Item::Type::Stroke, 0});
  return scene;
}

struct Rgb {
  int r, g, b;
};
Rgb at(const Image& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

TEST(BasemapRenderTest, LandIsFilledWithItsHolesAndBordersAreAtLeastAPixel) {
  // 20 x 20 units on 200 x 200 pixels: ten pixels a unit, y up.
  const ViewBox box{-10, 10, 10, -10};
  const BasemapLayer layer = squareWithHole();
  std::string error;
  RenderReport report;
  const auto image = renderOffscreen(strokeOver(), box, 200, 200, error, &report, {}, &layer);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(report.compileError, 0u);
  EXPECT_EQ(report.replayError, 0u);
  const auto pixel = [&](float x, float y) {
    return at(*image, static_cast<int>((x + 10) * 10), static_cast<int>((10 - y) * 10));
  };
  const Rgb land = pixel(5.05f, -2.05f);
  EXPECT_EQ(land.r, 224);
  EXPECT_EQ(land.g, 224);
  const Rgb hole = pixel(0.05f, 0.05f);
  EXPECT_EQ(hole.r, 255);
  const Rgb outside = pixel(9.05f, 9.05f);
  EXPECT_EQ(outside.r, 255);
  // The border: the darkest pixel in a column across it is mid grey.
  int darkest = 255;
  for (int y = 40; y < 60; ++y) darkest = std::min(darkest, at(*image, 150, y).r);
  EXPECT_LT(darkest, 190);
  EXPECT_GT(darkest, 120);
  // The stroke lies over the land.
  const Rgb stroke = pixel(0.05f, -6.0f);
  EXPECT_GT(stroke.r, 200);
  EXPECT_LT(stroke.g, 60);

  // Without the basemap the same scene is white there.
  const auto bare = renderOffscreen(strokeOver(), box, 200, 200, error);
  ASSERT_TRUE(bare);
  EXPECT_EQ(at(*bare, 150, 120).r, 255);
}

TEST(BasemapRenderTest, SvgPutsTheBasemapUnderEverythingAndLeavesOutWhatIsNotSeen) {
  BasemapLayer layer = squareWithHole();
  // A far island: outside the view box, not written.
  layer.land.push_back({{{100, 100}, {101, 100}, {101, 101}}});
  std::string svg;
  // 20 x 10 units on 200 x 200 pixels: a pixel is 0.1 wide and 0.05 high.
  writeSvg(svg, strokeOver(), ViewBox{-10, 10, 5, -5}, 200, 200, {}, &layer);
  const auto basemap = svg.find("<g id=\"basemap\"");
  ASSERT_NE(basemap, std::string::npos);
  EXPECT_LT(basemap, svg.find("<g id=\"boxes\""));
  EXPECT_LT(svg.find("<rect"), basemap);  // the white background is under it
  EXPECT_NE(svg.find("<path d=\"M-8,8L8,8L8,-8L-8,-8ZM-2,2L2,2L2,-2L-2,-2Z\"/>"),
            std::string::npos);
  EXPECT_EQ(svg.find("M100,"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"rgb(224,224,224)\" fill-rule=\"evenodd\""), std::string::npos);
  // One pixel along the axis with the larger pixels.
  EXPECT_NE(svg.find("stroke=\"rgb(153,153,153)\" stroke-width=\"0.1\""), std::string::npos);

  std::string plain;
  writeSvg(plain, strokeOver(), ViewBox{-10, 10, 5, -5}, 200, 200);
  EXPECT_EQ(plain.find("basemap"), std::string::npos);
}

}  // namespace
}  // namespace flowmap
