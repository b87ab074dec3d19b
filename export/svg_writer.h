#pragma once

#include <string>

#include "export/text_sink.h"
#include "scene/scene.h"
#include "scene/view_box.h"

namespace flowmap {

// Writes the scene as an SVG 1.1 document of width x height pixels whose viewBox is the view
// box (y flipped, stretched to the picture like the orthographic projection): boxes as
// rectangles, every stroke as one filled polygon through its cross-sections (left vertices
// forward, right vertices back), every label as text at its anchor. Labels keep their pixel
// size as on screen: font-size is the label size times the view box width per pixel, in viewBox
// units, and a vertical scale about the anchor undoes unequal horizontal and vertical scales.
void writeSvg(std::string& out, const Scene& scene, const ViewBox& box, int width, int height);
// The same written as it is made.
void writeSvg(TextSink& sink, const Scene& scene, const ViewBox& box, int width, int height);

}  // namespace flowmap
