#include "scene/legend.h"

#include <algorithm>
#include <cmath>

#include "scene/flow_text.h"
#include "scene/place_symbols.h"
#include "scene/stroke_geometry.h"

namespace flowmap {

namespace {

constexpr int kMargin = 12;  // from the picture's left and bottom edges
constexpr int kPadding = 8;  // inside the panel
constexpr int kSampleLength = 40;
constexpr int kTextGap = 8;  // between a sample and its value
constexpr int kRowGap = 6;
constexpr int kTextSize = 14;
constexpr int kRampGap = 14;  // between the values and the ramp
constexpr int kRampWidth = 10;

// The round values m * 10^k, m in {1, 2, 5}, by index: 3k + position of m.
double roundValue(int index) {
  static constexpr double kMantissa[3] = {1.0, 2.0, 5.0};
  const int k = index >= 0 ? index / 3 : -((-index + 2) / 3);
  return kMantissa[index - 3 * k] * std::pow(10.0, k);
}

// The index of the largest round value at or below v (v > 0).
int roundIndexBelow(double v) {
  int index = 3 * static_cast<int>(std::floor(std::log10(v)));
  // log10 can be off by one step at exact powers; settle it against the values themselves.
  while (roundValue(index) > v) --index;
  while (roundValue(index + 1) <= v) ++index;
  return index;
}

}  // namespace

std::vector<double> legendValues(double low, double high) {
  if (!std::isfinite(high) || high <= 0.0) return {};
  if (!std::isfinite(low) || low <= 0.0 || low > high) low = high;
  int first = roundIndexBelow(low);
  if (roundValue(first) < low) ++first;  // the smallest round value at or above low
  int last = roundIndexBelow(high);
  if (last - first + 1 < 3) {
    // Too narrow a range: the round values around it, then smaller ones.
    first = roundIndexBelow(low);
    last = roundIndexBelow(high);
    if (roundValue(last) < high) ++last;
    first = std::min(first, last - 2);
  }
  const int count = last - first + 1;
  std::vector<double> values;
  if (count <= 4) {
    for (int i = first; i <= last; ++i) values.push_back(roundValue(i));
    return values;
  }
  for (int k = 0; k < 4; ++k) {
    values.push_back(roundValue(first + static_cast<int>(std::lround((count - 1) * k / 3.0))));
  }
  return values;
}

LegendNumbers legendNumbers(double low, double high) {
  // Four decimal places, or sixteen digits before the point, are as far as plain numbers stay
  // easy to read side by side.
  return low >= 1e-4 && high < 1e15 ? LegendNumbers::Plain : LegendNumbers::Exponent;
}

std::string legendText(double value, LegendNumbers form) {
  if (form == LegendNumbers::Exponent) return formatExponent(value, 1);
  // A round value has one significant digit: as many decimals as its power of ten needs.
  const int magnitude = static_cast<int>(std::floor(std::log10(value) + 1e-9));
  return formatFixed(value, std::max(0, -magnitude));
}

Legend buildLegend(const Scene& scene, float total, const SceneOptions& options,
                   const PixelMap& map, FontFace* face, float largestSymbol) {
  Legend legend;
  legend.textSize = kTextSize;
  double low = 0.0, high = 0.0;
  for (const Stroke& stroke : scene.strokes) {
    if (!(stroke.flow > 0.0f)) continue;
    const double flow = static_cast<double>(stroke.flow);
    low = low == 0.0 ? flow : std::min(low, flow);
    high = std::max(high, flow);
  }
  const std::vector<double> values = legendValues(low, high);
  if (values.empty()) return legend;
  const FlowScale scale = flowScale(scene);
  const bool withRamp = options.colourByFlow && !scale.empty();
  const LegendNumbers form =
      legendNumbers(withRamp ? std::min(values.front(), scale.low) : values.front(),
                    withRamp ? std::max(values.back(), scale.high) : values.back());
  const auto rampText = [form](double value) {
    return form == LegendNumbers::Plain ? formatFlow(value) : formatExponent(value, 3);
  };

  // Rows from the top of the panel; shifted into place once the panel's height is known.
  int textWidth = 0;
  float y = 0.0f;
  for (const double value : values) {
    LegendEntry entry;
    entry.value = value;
    entry.text = legendText(value, form);
    entry.colour = options.colourByFlow ? rampColour(scale.position(value)) : strokeColor;
    const float width =
        strokeWidth(static_cast<float>(value), referenceFlow(options, total), options);
    entry.thickness = static_cast<float>(static_cast<double>(width) / map.unitsPerPixelY());
    if (!std::isfinite(entry.thickness) || entry.thickness < 0.0f) entry.thickness = 0.0f;
    const float drawn = std::max(entry.thickness, 1.0f);
    LabelExtents e;
    if (face != nullptr) e = measureLabel(*face, entry.text, kTextSize);
    const int textHeight = e.empty() ? 0 : e.top - e.bottom;
    textWidth = std::max(textWidth, e.empty() ? 0 : e.right);
    const float row = std::max(drawn, static_cast<float>(textHeight));
    const float centre = y + row / 2.0f;
    entry.sampleX0 = static_cast<float>(kMargin + kPadding);
    entry.sampleX1 = entry.sampleX0 + static_cast<float>(kSampleLength);
    // The top edge on a pixel boundary, so a thin sample fills whole pixels.
    entry.sampleY0 = std::round(centre - drawn / 2.0f);
    entry.sampleY1 = entry.sampleY0 + drawn;
    entry.penX = kMargin + kPadding + kSampleLength + kTextGap;
    // The ink's middle on the sample's middle.
    entry.penY =
        static_cast<int>(std::lround(centre + static_cast<float>(e.top + e.bottom) / 2.0f));
    legend.entries.push_back(std::move(entry));
    y += row + static_cast<float>(kRowGap);
  }
  if (largestSymbol > 0.0f) {
    // The largest round flows a place reaches: a circle larger than any on the map says nothing.
    const double largest = static_cast<double>(largestSymbol);
    std::vector<double> sizes;
    for (const double value : legendValues(largest / 25.0, largest)) {
      if (value <= largest) sizes.push_back(value);
    }
    if (sizes.size() > 3) sizes.erase(sizes.begin(), sizes.end() - 3);
    for (const double value : sizes) {
      LegendCircle circle;
      circle.value = value;
      circle.text = legendText(value, form);
      circle.radius = symbolRadius(static_cast<float>(value), largestSymbol);
      LabelExtents e;
      if (face != nullptr) e = measureLabel(*face, circle.text, kTextSize);
      textWidth = std::max(textWidth, e.empty() ? 0 : e.right);
      const float row = std::max(2.0f * circle.radius + 2.0f,
                                 static_cast<float>(e.empty() ? 0 : e.top - e.bottom));
      const float centre = y + row / 2.0f;
      circle.centreX = static_cast<float>(kMargin + kPadding + kSampleLength / 2);
      circle.centreY = centre;
      circle.penX = kMargin + kPadding + kSampleLength + kTextGap;
      circle.penY =
          static_cast<int>(std::lround(centre + static_cast<float>(e.top + e.bottom) / 2.0f));
      legend.circles.push_back(std::move(circle));
      y += row + static_cast<float>(kRowGap);
    }
  }
  const float rows = y - static_cast<float>(kRowGap);
  const int panelHeight = static_cast<int>(std::ceil(rows)) + 2 * kPadding;
  legend.frame.x0 = kMargin;
  legend.frame.x1 = kMargin + kPadding + kSampleLength + kTextGap + textWidth + kPadding;
  legend.frame.y1 = map.height() - kMargin;
  legend.frame.y0 = legend.frame.y1 - panelHeight;
  const int top = legend.frame.y0 + kPadding;
  for (LegendEntry& entry : legend.entries) {
    entry.sampleY0 += static_cast<float>(top);
    entry.sampleY1 += static_cast<float>(top);
    entry.penY += top;
  }
  for (LegendCircle& circle : legend.circles) {
    circle.centreY += static_cast<float>(top);
    circle.penY += top;
  }
  if (withRamp) {
    // The bar as tall as the rows; the smallest flow's value level with its top, the largest
    // flow's with its bottom.
    LegendRamp ramp;
    ramp.scale = scale;
    ramp.lowText = rampText(scale.low);
    ramp.highText = rampText(scale.high);
    const int x0 = legend.frame.x1 - kPadding + kRampGap;
    ramp.bar = {x0, top, x0 + kRampWidth, legend.frame.y1 - kPadding};
    LabelExtents lowInk, highInk;
    if (face != nullptr) {
      lowInk = measureLabel(*face, ramp.lowText, kTextSize);
      highInk = measureLabel(*face, ramp.highText, kTextSize);
    }
    ramp.lowPenX = ramp.highPenX = ramp.bar.x1 + kTextGap;
    ramp.lowPenY = ramp.bar.y0 + (lowInk.empty() ? 0 : lowInk.top);
    ramp.highPenY = ramp.bar.y1 + (highInk.empty() ? 0 : highInk.bottom);
    const int rampTextWidth =
        std::max(lowInk.empty() ? 0 : lowInk.right, highInk.empty() ? 0 : highInk.right);
    legend.frame.x1 = ramp.bar.x1 + kTextGap + rampTextWidth + kPadding;
    legend.ramp = std::move(ramp);
  }
  return legend;
}

}  // namespace flowmap
