#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"

namespace glim {

// Writes `image` as an 8-bit RGB PNG (palette images: colour type 3): IHDR,
// one IDAT holding one zlib stream, IEND, through a TPNGImage (png_image.h).
// The image is not changed. Throws EPNGImageException, EZCompressionError or
// FileError.
void SavePngFile(const std::string& path, const CaptureBitmap& image);
ByteBuffer EncodePng(const CaptureBitmap& image);

}  // namespace glim
