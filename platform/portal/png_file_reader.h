#pragma once

#include <cstdio>
#include <string>

#include "core/capture_bitmap.h"

namespace glim {

// Reads the PNG file at `path` into `image` as 24 bits per pixel (alpha laid
// over black, 16-bit samples cut to 8, palettes and grey expanded). False
// with `problem` when the file cannot be read, is no PNG, is damaged or is
// larger than a bitmap may be; `image` is then unchanged.
bool ReadPngFile(const std::string& path, CaptureBitmap& image, std::string* problem);

// The same from a stream open for reading at the PNG's first byte (left
// open); `path` names it in `problem`.
bool ReadPngStream(std::FILE* file, const std::string& path, CaptureBitmap& image,
                   std::string* problem);

}  // namespace glim
