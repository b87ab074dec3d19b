#pragma once

#include "scene/scene_builder.h"

namespace flowmap {

// The side panel's four sliders and what their integer positions stand for: one table for the
// view's slots and the panel's value labels.
enum class SliderControl { ScaleX, ScaleY, MinWidth, MaxWidth };

struct SliderRange {
  int minimum;
  int maximum;
  int pageStep;
  int singleStep;
  int value;  // at start
};

constexpr SliderRange sliderRange(SliderControl control) {
  switch (control) {
    case SliderControl::ScaleX:
    case SliderControl::ScaleY:
      // Not 100: the scale factor there would be 0, folding the map onto a line.
      return {1, 99, 10, 1, 90};
    case SliderControl::MinWidth:
      return {1, 8500, 100, 10, 20};
    case SliderControl::MaxWidth:
      return {1, 20000, 100, 10, 1500};
  }
  return {0, 0, 0, 0, 0};
}

// The number the panel shows beside a slider: value / 10 for a scale, value / 1000 for a width
// in data units, value / 100 for a width in pixels (so the start positions read 0.2 and 15
// pixels, and the ends 0.01 to 200).
constexpr double sliderLabelValue(SliderControl control, int value,
                                  WidthUnit unit = WidthUnit::Map) {
  const bool scale = control == SliderControl::ScaleX || control == SliderControl::ScaleY;
  if (scale) return value / 10.0;
  return unit == WidthUnit::Pixels ? value / 100.0 : value / 1000.0;
}

// What the view makes of a slider position: a scale factor of 10 - value / 10 (so the start
// position 90 is 1.0 and higher positions magnify), or the width the label shows.
constexpr float sliderViewValue(SliderControl control, int value, WidthUnit unit = WidthUnit::Map) {
  const bool scale = control == SliderControl::ScaleX || control == SliderControl::ScaleY;
  return static_cast<float>(scale ? 10 - value / 10.0 : sliderLabelValue(control, value, unit));
}

}  // namespace flowmap
