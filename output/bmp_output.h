#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/enums.h"

namespace glim {

// Converts `image` in place to `depth` (Device: `display_bits_per_pixel`) and
// writes it as an uncompressed BMP file. Throws on every failure.
void SaveBmpFile(const std::string& path, CaptureBitmap& image, BmpBitDepth depth,
                 int display_bits_per_pixel);

// The BMP file bytes of `image` as it stands (no conversion); an image
// without pixels gives no bytes.
ByteBuffer EncodeBmp(const CaptureBitmap& image);

}  // namespace glim
