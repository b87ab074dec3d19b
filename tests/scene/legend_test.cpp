// The width legend and the texts of flows: round values, their layout in the picture, and
// how flows and shares are written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "scene/flow_text.h"
#include "scene/legend.h"
#include "scene/stroke_geometry.h"

namespace flowmap {
namespace {

struct ValuesCase {
  double low, high;
  std::vector<double> values;
};

TEST(LegendTest, ThreeOrFourRoundValuesSpanTheFlows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ValuesCase cases[] = {
      {1, 1e6, {1, 100, 1e4, 1e6}},           // many decades: four, evenly on a log scale
      {0.002, 0.9, {0.002, 0.01, 0.1, 0.5}},  // fractions
      {1, 10, {1, 2, 5, 10}},                 // exactly four in range
      {1, 5, {1, 2, 5}},                      // exactly three
      {3, 45, {5, 10, 20}},                   // the round values inside the range
      {30, 45, {10, 20, 50}},                 // none inside: those around it, then smaller
      {37, 37, {10, 20, 50}},                 // one flow
      {0, 100, {20, 50, 100}},                // no positive smallest flow: the largest alone
      {2e9, 7e11, {2e9, 1e10, 1e11, 5e11}},
      {0, 0, {}},
      {5, -1, {}},
      {1, nan, {}},
  };
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
    const std::vector<double> values = legendValues(c.low, c.high);
    ASSERT_EQ(values.size(), c.values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_DOUBLE_EQ(values[i], c.values[i]);
  }
}

TEST(LegendTest, TextsSeparateThousandsAndKeepTheirDigits) {
  EXPECT_EQ(legendText(1e6), "1,000,000");
  EXPECT_EQ(legendText(5000), "5,000");
  EXPECT_EQ(legendText(20), "20");
  EXPECT_EQ(legendText(0.05), "0.05");
  EXPECT_EQ(legendText(0.1), "0.1");
  EXPECT_EQ(legendText(2e9), "2,000,000,000");

  EXPECT_EQ(formatFlow(1234567), "1,234,567");
  EXPECT_EQ(formatFlow(-1500), "-1,500");
  EXPECT_EQ(formatFlow(0), "0");
  EXPECT_EQ(formatFlow(12.345), "12.3");
  EXPECT_EQ(formatFlow(0.004), "0.004");
  EXPECT_EQ(formatFlow(2.5), "2.5");
  EXPECT_EQ(formatFlow(1234.5), "1,234");
  EXPECT_EQ(formatFlow(3e20), "3e+20");
  // Below the reach of twelve decimals, exponent form rather than "0".
  EXPECT_EQ(formatFlow(1.2345e-30), "1.23e-30");
  EXPECT_EQ(formatFlow(1.5e-10), "0.00000000015");
  EXPECT_EQ(formatExponent(2e-30, 1), "2e-30");
  EXPECT_EQ(formatExponent(1e30, 3), "1e+30");
  EXPECT_EQ(formatExponent(-1250, 3), "-1.25e+03");
  EXPECT_EQ(formatShare(1, 3), "33.3%");
  EXPECT_EQ(formatShare(3, 3), "100.0%");
  EXPECT_EQ(formatShare(1, 1e6), "<0.1%");
  EXPECT_EQ(formatShare(0, 5), "0.0%");
  EXPECT_EQ(formatShare(5, 0), "-");
}

// Strokes with the given flows; only their flows matter to the legend.
Scene strokesWithFlows(const std::vector<float>& flows) {
  Scene scene;
  for (const float flow : flows) {
    scene.strokes.push_back({{{{0, 0}, {0, 0}, {1, 0}, {2, 0}}}, 0.1f, flow});
  }
  return scene;
}

TEST(LegendTest, SamplesFollowTheWidthRuleTheZoomAndTheWidths) {
  const Scene scene = strokesWithFlows({1, 40, 1000});
  SceneOptions options;  // 0.02 to 1.5
  // 0.1 data units per pixel down: the whole flow (1.5 units) is 15 pixels thick.
  const PixelMap map(ViewBox{0, 64, 48, 0}, 640, 480);
  const Legend legend = buildLegend(scene, 1000, options, map, nullptr);
  ASSERT_EQ(legend.entries.size(), 4u);
  const double values[] = {1, 10, 100, 1000};
  for (std::size_t i = 0; i < 4; ++i) {
    const LegendEntry& e = legend.entries[i];
    EXPECT_DOUBLE_EQ(e.value, values[i]);
    EXPECT_NEAR(
        e.thickness,
        static_cast<double>(strokeWidth(static_cast<float>(values[i]), 1000, options)) / 0.1, 1e-4);
    // Never thinner than one pixel on screen, as every stroke.
    EXPECT_NEAR(e.sampleY1 - e.sampleY0, std::max(e.thickness, 1.0f), 1e-4);
    // Inside the panel, in rows from the top that do not overlap.
    EXPECT_GE(e.sampleY0, legend.frame.y0);
    EXPECT_LE(e.sampleY1, legend.frame.y1);
    EXPECT_GE(e.sampleX0, legend.frame.x0);
    if (i > 0) {
      EXPECT_GE(e.sampleY0, legend.entries[i - 1].sampleY1);
    }
  }
  EXPECT_NEAR(legend.entries[3].thickness, 15.0f, 1e-4);
  // The lower-left corner of the picture.
  EXPECT_LT(legend.frame.x0, 20);
  EXPECT_GT(legend.frame.y1, 480 - 20);
  EXPECT_LE(legend.frame.y1, 480);

  // Zoomed in twice as far: twice as thick. A wider maximum: thicker by the rule.
  const Legend zoomed =
      buildLegend(scene, 1000, options, PixelMap(ViewBox{0, 32, 24, 0}, 640, 480), nullptr);
  EXPECT_NEAR(zoomed.entries[3].thickness, 30.0f, 1e-4);
  options.maxSplineWidth = 3.0f;
  const Legend wider = buildLegend(scene, 1000, options, map, nullptr);
  EXPECT_NEAR(wider.entries[3].thickness, 30.0f, 1e-4);
  EXPECT_NEAR(wider.entries[0].thickness, static_cast<double>(strokeWidth(1, 1000, options)) / 0.1,
              1e-4);

  // A width reference of twice the total: the whole flow is drawn half way up the widths.
  options.maxSplineWidth = 1.5f;
  options.widthReference = 2000.0f;
  const Legend referred = buildLegend(scene, 1000, options, map, nullptr);
  ASSERT_EQ(referred.entries.size(), 4u);
  EXPECT_NEAR(referred.entries[3].thickness, (0.5 * 0.02 + 0.5 * 1.5) / 0.1, 1e-4);
  options.widthReference.reset();

  EXPECT_TRUE(buildLegend(Scene{}, 0, options, map, nullptr).empty());
  EXPECT_TRUE(buildLegend(strokesWithFlows({0, -3}), 0, options, map, nullptr).empty());
}

TEST(LegendTest, ThePanelHoldsTheValuesSetInTheLabelFace) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const Legend legend = buildLegend(strokesWithFlows({3, 2e6}), 2e6f, SceneOptions{},
                                    PixelMap(ViewBox{0, 64, 48, 0}, 640, 480), face.get());
  ASSERT_FALSE(legend.empty());
  for (const LegendEntry& e : legend.entries) {
    const LabelExtents ink = measureLabel(*face, e.text, legend.textSize);
    const PixelBox box = inkBox(ink, e.penX, e.penY);
    EXPECT_GT(box.x0, e.sampleX1) << e.text;
    EXPECT_LE(box.x1, legend.frame.x1) << e.text;
    EXPECT_GE(box.y0, legend.frame.y0) << e.text;
    EXPECT_LE(box.y1, legend.frame.y1) << e.text;
    // The text stands level with its sample.
    const float middle = (e.sampleY0 + e.sampleY1) / 2.0f;
    EXPECT_NEAR(static_cast<float>(box.y0 + box.y1) / 2.0f, middle, 1.5f) << e.text;
  }
}

TEST(LegendTest, ColourByFlowAddsTheRampBesideTheWidthsWithItsEndValues) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const Scene scene = strokesWithFlows({3, 250, 2e6});
  const PixelMap map(ViewBox{0, 64, 48, 0}, 640, 480);
  const Legend plain = buildLegend(scene, 2e6f, SceneOptions{}, map, face.get());
  SceneOptions options;
  options.colourByFlow = true;
  const Legend legend = buildLegend(scene, 2e6f, options, map, face.get());
  ASSERT_FALSE(plain.ramp);
  ASSERT_TRUE(legend.ramp);
  for (const LegendEntry& e : plain.entries) EXPECT_EQ(e.colour, strokeColor);
  // Each sample in the ramp's colour at its value, on the scale of the map's flows.
  const FlowScale scale{3, 2e6};
  for (const LegendEntry& e : legend.entries) {
    EXPECT_EQ(e.colour, rampColour(scale.position(e.value))) << e.text;
  }
  const LegendRamp& ramp = *legend.ramp;
  EXPECT_EQ(ramp.lowText, "3");
  EXPECT_EQ(ramp.highText, "2,000,000");
  // Right of every value, as tall as the rows, inside the panel, which grows to hold it.
  EXPECT_EQ(legend.frame.x0, plain.frame.x0);
  EXPECT_GT(legend.frame.x1, plain.frame.x1);
  for (const LegendEntry& e : legend.entries) {
    const PixelBox text = inkBox(measureLabel(*face, e.text, legend.textSize), e.penX, e.penY);
    EXPECT_LT(text.x1, ramp.bar.x0) << e.text;
  }
  EXPECT_LE(ramp.bar.y0, static_cast<int>(legend.entries.front().sampleY0));
  EXPECT_GE(ramp.bar.y1, static_cast<int>(legend.entries.back().sampleY1));
  EXPECT_GT(ramp.bar.y0, legend.frame.y0);
  EXPECT_LT(ramp.bar.y1, legend.frame.y1);
  // The end values beside the bar's ends, the smallest at the light top.
  const PixelBox low =
      inkBox(measureLabel(*face, ramp.lowText, legend.textSize), ramp.lowPenX, ramp.lowPenY);
  const PixelBox high =
      inkBox(measureLabel(*face, ramp.highText, legend.textSize), ramp.highPenX, ramp.highPenY);
  EXPECT_GT(low.x0, ramp.bar.x1);
  EXPECT_EQ(low.y0, ramp.bar.y0);
  EXPECT_EQ(high.y1, ramp.bar.y1);
  EXPECT_LE(std::max(low.x1, high.x1), legend.frame.x1);
  EXPECT_FALSE(overlaps(low, high));
}

// Every text of one legend in one form, each reading back as the value it stands for; plain
// decimals for flows of ordinary sizes.
TEST(LegendTest, TextsShowTrueValuesInOneFormAcrossExtremes) {
  const PixelMap map(ViewBox{0, 64, 48, 0}, 640, 480);
  SceneOptions options;
  options.colourByFlow = true;
  struct Case {
    std::vector<float> flows;
    bool exponent;
  };
  const Case cases[] = {
      {{1e-30f, 1.0f, 1e30f}, true}, {{1e-30f, 3e-25f}, true}, {{2.5f, 1e20f}, true},
      {{0.0002f, 0.9f}, false},      {{3, 250, 2e6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flows.front() << " to " << c.flows.back());
    const Legend legend =
        buildLegend(strokesWithFlows(c.flows), c.flows.back(), options, map, nullptr);
    ASSERT_FALSE(legend.empty());
    ASSERT_TRUE(legend.ramp);
    std::vector<std::pair<std::string, double>> texts{
        {legend.ramp->lowText, legend.ramp->scale.low},
        {legend.ramp->highText, legend.ramp->scale.high}};
    for (const LegendEntry& e : legend.entries) texts.emplace_back(e.text, e.value);
    for (const auto& [text, value] : texts) {
      EXPECT_EQ(text.find('e') != std::string::npos, c.exponent) << text;
      std::string digits = text;
      std::erase(digits, ',');
      // Three significant digits at most are written.
      EXPECT_NEAR(std::strtod(digits.c_str(), nullptr) / value, 1.0, 5e-3) << text;
    }
  }
}

}  // namespace
}  // namespace flowmap
