#pragma once

#include "scene/open_map.h"
#include "scene/view_box.h"

namespace flowmap {

// The view of a map that takes the place of the one shown (another source, direction or count
// column of the same tables) so that the same part of the world stays in view at the same
// size: the centre is the same point (taken back to longitude and latitude through the shown
// map's plane and into the next map's when their planes differ, as a projection centred on
// the source does), and the zoom, which is relative to a map's extents, is scaled by the ratio
// of the two maps' extents so that the view box keeps its size. Scales and the widget size
// stay. Where that cannot be done (a point that does not project, extents of no size) the
// centre or the zoom stays as it is. A map of one point is measured as viewExtents makes it with
// loneSpan, as its view shows it.
ViewState keepView(const ViewState& view, const LaidOutMap& shown, const LaidOutMap& next,
                   float loneSpan = kLoneSpan);

}  // namespace flowmap
