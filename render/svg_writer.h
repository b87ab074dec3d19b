#pragma once

#include <string>

#include "render/scene.h"
#include "render/view_box.h"

namespace flowmap {

// Writes the scene as an SVG 1.1 document of width x height pixels whose viewBox is the view
// box (y flipped): boxes as rectangles, every stroke as one filled polygon through its
// cross-sections, every label as text at its anchor, 18 px high relative to the pixel size.
void writeSvg(std::string& out, const Scene& scene, const ViewBox& box, int width, int height);

}  // namespace flowmap
