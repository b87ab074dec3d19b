#pragma once

#include <optional>
#include <string>

#include "output/export_options.h"
#include "scene/basemap_layer.h"
#include "scene/open_map.h"
#include "scene/plane_projection.h"

// What flowmap-export does with --projection and --basemap (ExportGeography). GDAL and everything
// it loads take longer to start than a whole plain export, so flowmap-export itself links none of
// it and hands a run that asks for geography over to flowmap-export-geo, the same program with
// these functions built on GDAL.
using flowmap::ExportGeography;

// Why the projection's name is not one (for a usage error), or nothing.
std::optional<std::string> checkProjection(const std::string& name);

// The projection openMap takes; empty for "none".
flowmap::ProjectionFactory projectionFactory(const ExportGeography& geography);

// The basemap in the plane of map, or nothing with a message naming the file in error.
std::optional<flowmap::BasemapLayer> readBasemap(const ExportGeography& geography,
                                                 const flowmap::LaidOutMap& map,
                                                 std::string& error);

// In flowmap-export, a run that asks for geography continues as flowmap-export-geo with the
// same arguments; this returns only when that cannot be started (the exit status to give).
// Elsewhere it does nothing.
std::optional<int> handOverGeography(char** argv, const ExportGeography& geography);
