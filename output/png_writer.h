#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/output_file.h"

namespace glim {

// Writes `image` as an 8-bit RGB PNG (palette images: colour type 3): IHDR,
// one IDAT holding one zlib stream, IEND, through a TPNGImage (png_image.h).
// The image is not changed. Throws EPNGImageException, EZCompressionError or
// FileError. The caller commits `file`.
void SavePngFile(OutputFile& file, const CaptureBitmap& image);
ByteBuffer EncodePng(const CaptureBitmap& image);

}  // namespace glim
