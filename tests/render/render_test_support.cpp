/*
 * Opens a bundled example map and frames it as the exporter does, and reads a PNG into an RGBA
 * image through libpng's simplified API, reporting failure as a message.
 */
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace flowmap {

ExportView exportView(const std::string& file, int width, int height) {
  ExportView v{openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/" + file, {}), {}};
  EXPECT_FALSE(v.opened.error);
  ViewState view;
  view.viewWidth = width;
  view.viewHeight = height;
  const DataSet& data = v.opened.map->data;
  v.box = centreOnExtents(view, data.minCorner(), data.maxCorner());
  return v;
}

std::optional<std::string> readPng(const std::string& path, Image& image) {
  png_image reader;
  // libpng's simplified API needs the control struct zeroed before reading.
  std::memset(&reader, 0, sizeof reader);
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) {
    return path + ": cannot read PNG: " + reader.message;
  }
  // Set after the header is read, so the finishing read converts RGB or grey files to 8-bit RGBA.
  reader.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  // PNG_IMAGE_SIZE depends on the format just chosen, so it must follow that line.
  image.rgba.assign(PNG_IMAGE_SIZE(reader), 0);
  // A stride of 0 asks for tightly packed rows, top row first.
  if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string message = path + ": cannot read PNG: " + reader.message;
    png_image_free(&reader);
    return message;
  }
  return std::nullopt;
}

}  // namespace flowmap
