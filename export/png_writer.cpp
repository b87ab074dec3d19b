/*
 * Encodes an Image as an 8-bit RGBA, non-interlaced PNG through libpng, appending the bytes to a
 * string by way of a custom write callback. libpng reports a failure by jumping back to the setjmp
 * point, where both structs are destroyed and false is returned. Rows are written top to bottom,
 * each taken from the image's packed RGBA buffer.
 */
#include "export/png_writer.h"

#include <png.h>

namespace flowmap {

namespace {

// libpng calls this with each piece of encoded output; the I/O pointer is the string registered by
// png_set_write_fn.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing, so the flush callback does nothing.
void flushNothing(png_structp) {}

}  // namespace

bool encodePng(const Image& image, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by longjmp; nothing with a destructor is made after this point.
  if (setjmp(png_jmpbuf(png))) {
    // Bytes that libpng already appended stay in out when this returns false.
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendToString, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Four bytes per pixel, so a row 100 pixels wide starts 400 bytes after the row before it.
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int row = 0; row < image.height; ++row) {
    png_write_row(png, image.rgba.data() + static_cast<std::size_t>(row) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace flowmap
