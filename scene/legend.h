#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "scene/flow_colour.h"
#include "scene/font_face.h"
#include "scene/label_placement.h"
#include "scene/pixel_map.h"
#include "scene/scene.h"
#include "scene/scene_builder.h"

namespace flowmap {

// Three or four round values (1, 2 or 5 times a power of ten), ascending, spread evenly on a
// logarithmic scale over [low, high]. When fewer than three round values lie in that range,
// the nearest round values around it are taken, and then smaller ones. Nothing when high is
// not a positive finite number.
std::vector<double> legendValues(double low, double high);

// How one legend writes its numbers: as plain decimals while every value it shows reads well
// so, else every one in exponent form, so that one legend never mixes the two.
enum class LegendNumbers { Plain, Exponent };
// The form for a legend whose values lie in [low, high].
LegendNumbers legendNumbers(double low, double high);

// A round legend value as text: thousands separated, fractions to their last digit; in
// exponent form its one digit.
std::string legendText(double value, LegendNumbers form = LegendNumbers::Plain);

struct LegendEntry {
  double value = 0.0;
  std::string text;
  // The sample's colour: the stroke colour, or with colour by flow the ramp's at this value.
  std::array<float, 3> colour{};
  // How thick a horizontal stroke of this flow is on screen, pixels; the sample is drawn at
  // least one pixel thick, as every stroke is.
  float thickness = 0.0f;
  // The sample, picture pixels (origin top-left, y down): [x0, x1) x [y0, y1).
  float sampleX0 = 0, sampleY0 = 0, sampleX1 = 0, sampleY1 = 0;
  // Where the text's pen stands.
  int penX = 0;
  int penY = 0;
};

// A circle of the places' symbols, under the widths: a flow, and the circle a place of that
// flow gets, centred in the samples' column.
struct LegendCircle {
  double value = 0.0;
  std::string text;
  float radius = 0.0f;
  float centreX = 0.0f, centreY = 0.0f;  // picture pixels
  int penX = 0;
  int penY = 0;
};

// With colour by flow, the ramp beside the widths: a bar from the map's smallest flow at the
// top (light) to its largest at the bottom (dark), each end with its value.
struct LegendRamp {
  PixelBox bar;
  FlowScale scale;
  std::string lowText, highText;
  int lowPenX = 0, lowPenY = 0, highPenX = 0, highPenY = 0;
};

// The width legend, laid out in picture pixels in the lower-left corner: a pale panel, then
// one row per value, smallest first from the top, each a short stroke sample and its value;
// with colour by flow the ramp to their right.
struct Legend {
  PixelBox frame;
  int textSize = 14;
  std::vector<LegendEntry> entries;
  std::vector<LegendCircle> circles;
  std::optional<LegendRamp> ramp;
  bool empty() const { return entries.empty(); }
};

// The legend of a scene seen through map: values spanning the flows of its strokes, each sample
// as thick as the width rule (options, and total, the whole flow of the map, or the options'
// width reference in its place) makes that flow at this zoom and these scales, and with
// options.colourByFlow the ramp over the strokes' flows. face measures the texts; without one
// they take no room. With largestSymbol above 0 (the flow of the largest place's circle), two
// or three circle sizes with their flows follow the widths.
Legend buildLegend(const Scene& scene, float total, const SceneOptions& options,
                   const PixelMap& map, FontFace* face, float largestSymbol = 0.0f);

}  // namespace flowmap
