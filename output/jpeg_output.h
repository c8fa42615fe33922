#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"

namespace glim {

// Compresses the 24-bit `image` with libjpeg and writes the file in one piece.
// Throws std::runtime_error("JPEG error #N") on a libjpeg error.
void SaveJpegFile(const std::string& path, const CaptureBitmap& image, int quality,
                  bool progressive);
ByteBuffer EncodeJpeg(const CaptureBitmap& image, int quality, bool progressive);

}  // namespace glim
