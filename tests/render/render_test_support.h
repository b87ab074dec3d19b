#pragma once

#include <optional>
#include <string>

#include "scene/image.h"
#include "scene/open_map.h"
#include "scene/view_box.h"

namespace flowmap {

// The default picture of a bundled map, as the exporter makes it.
struct ExportView {
  OpenedMap opened;
  ViewBox box;
};
ExportView exportView(const std::string& file, int width, int height);

// Reads an 8-bit RGBA (or RGB/grey, converted) PNG; returns an error message on failure.
std::optional<std::string> readPng(const std::string& path, Image& image);

}  // namespace flowmap
