#pragma once

#include <vector>

#include "scene/label_placement.h"
#include "scene/scene.h"
#include "scene/view_box.h"
#include "tree/vec2.h"

namespace flowmap {

// Pixels kept free around a fitted map.
inline constexpr int fitMargin = 12;

// The view that shows the whole map, every stroke and every label at its own spot, inside the
// view's size with margin pixels free on every side, centred. It sets the zoom and the centre
// and keeps the ratio of the two scales, so the map keeps the proportions the user gave it;
// the scale that does not limit the fit leaves room to spare on its axis. extents are the
// labels' (in the order of scene.labels; empty when there is no font, so labels count as their
// anchors only). minCorner and maxCorner are the map's extents, which the view box is measured
// in. When nothing can be fitted (a scale of 0, a map of one point and no labels) the view is
// only centred.
ViewState fitView(ViewState view, Vec2 minCorner, Vec2 maxCorner, const Scene& scene,
                  const std::vector<LabelExtents>& extents, int margin = fitMargin);

}  // namespace flowmap
