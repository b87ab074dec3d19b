#pragma once

#include "scene/font_face.h"

namespace flowmap {

// How far a label's halo reaches beyond its glyphs, pixels: a white outline that keeps text
// readable over strokes and the basemap.
inline constexpr float labelHaloRadius = 1.5f;
// Whole pixels a halo of labelHaloRadius reaches beyond the ink on each side.
inline constexpr int labelHaloReach = 2;

// The halo of a label's coverage: every pixel within labelHaloRadius of ink, as much as the
// ink there and the pixel's overlap with the halo's edge allow. The image reaches labelHaloReach
// pixels further on every side than the text's (rows bottom-up, offsets from the pen, as the
// text's).
LabelImage labelHalo(const LabelImage& text);

}  // namespace flowmap
