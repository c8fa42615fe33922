/*
 * Decodes a PNG through libpng's simplified API. The two readers differ only in how they begin,
 * from a file or from bytes in memory; both hand the open image to Finish, which converts it and
 * copies out the pixels. A libpng failure in either step gives nullopt.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <cstring>

namespace glim::test {

namespace {

std::optional<DecodedImage> Finish(png_image& image) {
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  DecodedImage decoded;
  decoded.Width = static_cast<int>(image.width);
  decoded.Height = static_cast<int>(image.height);
  decoded.Pixels.resize(static_cast<size_t>(decoded.Width) * decoded.Height);
  for (size_t i = 0; i < decoded.Pixels.size(); ++i) {
    // Three bytes a pixel without row padding: pixel 2 takes bytes 6, 7 and 8.
    decoded.Pixels[i] = {buffer[i * 3], buffer[i * 3 + 1], buffer[i * 3 + 2]};
  }
  return decoded;
}

}  // namespace

std::optional<DecodedImage> ReadPngFile(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  return Finish(image);
}

std::optional<DecodedImage> ReadPngBytes(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  return Finish(image);
}

}  // namespace glim::test
