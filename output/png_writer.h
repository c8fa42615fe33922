#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"

namespace glim {

void SavePngFile(const std::string& path, const CaptureBitmap& image);
ByteBuffer EncodePng(const CaptureBitmap& image);

}  // namespace glim
