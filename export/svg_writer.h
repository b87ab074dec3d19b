#pragma once

#include <string>

#include "export/text_sink.h"
#include "scene/basemap_layer.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/view_box.h"

namespace flowmap {

// Writes the scene as an SVG 1.1 document of width x height pixels whose viewBox is the view
// box (y flipped, stretched to the picture like the orthographic projection): boxes as
// rectangles, every stroke as one filled polygon through its cross-sections (left vertices
// forward, right vertices back), every label as text at its anchor. Labels keep their pixel
// size as on screen: font-size is the label size times the view box width per pixel, in viewBox
// units, and a vertical scale about the anchor undoes unequal horizontal and vertical scales.
// A basemap, when given, comes first as <g id="basemap">: land as filled paths, borders as
// lines at least a pixel wide; parts that lie wholly outside the view box are left out.
// Between the boxes and the tree lies a group "hairlines": for every stroke a one-pixel
// polyline through the centres of its cross-sections, in picture pixels with a transform back
// to the view box, so strokes thinner than a pixel stay visible. Overlays, made for this size and
// box: placed labels replace the scene's labels by a group "labels" of the shown ones after the
// tree, and the legend is a group "legend" in picture pixels.
void writeSvg(std::string& out, const Scene& scene, const ViewBox& box, int width, int height,
              const Overlays& overlays = {}, const BasemapLayer* basemap = nullptr);
// The same written as it is made.
void writeSvg(TextSink& sink, const Scene& scene, const ViewBox& box, int width, int height,
              const Overlays& overlays = {}, const BasemapLayer* basemap = nullptr);

}  // namespace flowmap
