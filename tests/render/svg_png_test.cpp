// The SVG made to be edited against the PNG of the same map: the stroked cubic paths must
// cover what the ribbons of the display list cover. rsvg-convert renders the SVG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "export/svg_writer.h"
#include "render/offscreen.h"
#include "tests/render/render_test_support.h"

namespace flowmap {
namespace {

// Pixels at least half covered by the stroke colour (230, 26, 26) over white or over text:
// clearly red, neither pink edge nor black or grey ink.
std::vector<bool> strokePixels(const Image& image) {
  std::vector<bool> mask(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const int r = image.rgba[4 * i], g = image.rgba[4 * i + 1], b = image.rgba[4 * i + 2];
    mask[i] = g <= 140 && b <= 140 && r >= g + 60;
  }
  return mask;
}

// The share of a's stroke pixels with no stroke pixel of b within one pixel (the 3 x 3
// pixels around it), and how many stroke pixels a has.
double strayShare(const std::vector<bool>& a, const std::vector<bool>& b, int width, int height,
                  std::size_t& count) {
  std::size_t stray = 0;
  count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!a[static_cast<std::size_t>(y) * width + x]) continue;
      ++count;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          near = nx >= 0 && ny >= 0 && nx < width && ny < height &&
                 b[static_cast<std::size_t>(ny) * width + nx];
        }
      }
      stray += !near;
    }
  }
  return count == 0 ? 0.0 : static_cast<double>(stray) / static_cast<double>(count);
}

class SvgMatchesPngTest : public testing::TestWithParam<const char*> {};

TEST_P(SvgMatchesPngTest, AtMostFivePercentOfEitherPicturesStrokePixelsStrayFromTheOther) {
  const std::string rsvg = FLOWMAP_RSVG_CONVERT;
  if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert (Debian's librsvg2-bin) was not found";
  constexpr int kWidth = 1280, kHeight = 960;
  const ExportView view = exportView(GetParam(), kWidth, kHeight);
  ASSERT_FALSE(view.opened.error);
  // The strokes alone: the SVG's labels are a layer over every stroke, the PNG's lie between
  // the strokes in drawing order, and either covers strokes the other shows.
  Scene strokes = view.opened.scene;
  strokes.labels.clear();
  std::erase_if(strokes.order,
                [](const Scene::Item& item) { return item.type == Scene::Item::Type::Label; });
  std::string error;
  const auto png = renderOffscreen(strokes, view.box, kWidth, kHeight, error);
  ASSERT_TRUE(png) << error;

  std::string svg;
  writeSvg(svg, strokes, view.box, kWidth, kHeight);
  const std::string stem = testing::TempDir() + "svg_png_" + std::string(GetParam());
  { std::ofstream(stem + ".svg", std::ios::binary) << svg; }
  const std::string command =
      "'" + rsvg + "' -o '" + stem + ".png' '" + stem + ".svg' 2>'" + stem + ".log'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Image rendered;
  const auto readError = readPng(stem + ".png", rendered);
  ASSERT_FALSE(readError) << *readError;
  ASSERT_EQ(rendered.width, kWidth);
  ASSERT_EQ(rendered.height, kHeight);

  const std::vector<bool> ribbons = strokePixels(*png), paths = strokePixels(rendered);
  std::size_t ribbonPixels = 0, pathPixels = 0;
  const double ribbonStray = strayShare(ribbons, paths, kWidth, kHeight, ribbonPixels);
  const double pathStray = strayShare(paths, ribbons, kWidth, kHeight, pathPixels);
  ASSERT_GT(ribbonPixels, 1000u) << "the map draws strokes";
  EXPECT_LE(ribbonStray, 0.05) << ribbonPixels << " stroke pixels in the PNG";
  EXPECT_LE(pathStray, 0.05) << pathPixels << " stroke pixels in the SVG";
  std::printf("%s: %zu / %zu stroke pixels, %.2f%% / %.2f%% astray\n", GetParam(), ribbonPixels,
              pathPixels, 100.0 * ribbonStray, 100.0 * pathStray);
  std::remove((stem + ".svg").c_str());
  std::remove((stem + ".png").c_str());
  std::remove((stem + ".log").c_str());
}

INSTANTIATE_TEST_SUITE_P(Examples, SvgMatchesPngTest,
                         testing::Values("us_states_from_CA.flm", "us_flights_from_ATL.flm",
                                         "world_refugees_from_SOM_2009.flm", "edge_routing.flm"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace flowmap
