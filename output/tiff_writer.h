#pragma once

#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"

namespace glim {

void SaveTiffFile(const std::string& path, const CaptureBitmap& image);
ByteBuffer EncodeTiff(const CaptureBitmap& image);

}  // namespace glim
