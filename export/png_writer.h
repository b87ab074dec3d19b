#pragma once

#include <string>

#include "scene/image.h"

namespace flowmap {

// Appends the image as an 8-bit RGBA PNG file's bytes; false when libpng fails.
bool encodePng(const Image& image, std::string& out);

}  // namespace flowmap
