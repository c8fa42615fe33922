#pragma once

#include <string>

#include "core/capture_bitmap.h"

namespace glim {

// A GIF image in memory: header, frames, trailer. Copies the GIF settings when created.
class TGIFImage {
 public:
  TGIFImage();
  ~TGIFImage();
  // Reduces the 24-bit image to an indexed frame.
  void Assign(const CaptureBitmap& image);
  void SaveToFile(const std::string& path);
};

}  // namespace glim
