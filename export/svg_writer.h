#pragma once

#include <string>

#include "export/text_sink.h"
#include "scene/basemap_layer.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/view_box.h"

namespace flowmap {

// Writes the scene as an SVG 1.1 document of width x height pixels whose viewBox is the view
// box (y flipped, stretched to the picture like the orthographic projection), made to be
// finished in a vector editor: every layer is a top-level group that editors open as a layer
// (an id, and Inkscape's groupmode and label), from the bottom: "basemap" (when given; land as
// filled paths, borders as lines at least a pixel wide, parts wholly outside the view box left
// out), "boxes" (rectangles), "hairlines" (for every stroke a one-pixel line along its centre,
// in picture pixels with a transform back to the view box, so strokes thinner than a pixel stay
// visible), "strokes" (every stroke one path: its curve as one cubic Bezier piece, stroked as
// wide as the stroke with butt ends and no fill, with the flow through it as data-flow),
// "symbols" (with the places' circles, in picture pixels), "leaders" (with placed labels), "labels"
// (text in picture pixels, each named by data-name: the placed labels when given, else every label
// at its anchor) and "legend" (when given, in picture pixels). Overlays are made for this size and
// box.
void writeSvg(std::string& out, const Scene& scene, const ViewBox& box, int width, int height,
              const Overlays& overlays = {}, const BasemapLayer* basemap = nullptr);
// The same written as it is made.
void writeSvg(TextSink& sink, const Scene& scene, const ViewBox& box, int width, int height,
              const Overlays& overlays = {}, const BasemapLayer* basemap = nullptr);

}  // namespace flowmap
