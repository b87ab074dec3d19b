#pragma once

#include <string>
#include <vector>

#include "scene/font_face.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/pixel_map.h"
#include "scene/scene.h"

// Labels as the renderer drew them before the glyph atlas: each label one pixel rectangle,
// composed from its glyphs, drawn from the raster position of its anchor. Kept as it was, to
// compare pictures with.
namespace flowmap::reference {

// A label at the anchor (x, y), data units (glRasterPos2f).
void drawLabel(FontFace& face, const std::string& text, float x, float y, int size);
// A label from the anchor (x, y) moved by (penX, penY) pixels to its pen.
void drawLabelAt(FontFace& face, const std::string& text, int size, float x, float y, float penX,
                 float penY);
// The whole scene in order: boxes, hairlines, then strokes and labels (none when face is null),
// at full detail.
void drawScene(const Scene& scene, FontFace* face);
// The shown placed labels and the legend (its text when face is not null), as the overlay list
// draws them.
void drawOverlays(const Scene& scene, const std::vector<PlacedLabel>* placed, const Legend* legend,
                  const PixelMap& map, FontFace* face);

}  // namespace flowmap::reference
