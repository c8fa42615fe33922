#include "core/capture_bitmap.h"

#include <stdexcept>
#include <string>

namespace glim {

bool IsSupportedDepth(int bits) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

size_t CaptureBitmap::StrideFor(int width, int bits) {
  const int storage_bits = bits == 15 ? 16 : bits;
  return static_cast<size_t>(((static_cast<uint64_t>(width) * storage_bits + 31) / 32) * 4);
}

void CaptureBitmap::Reset(int width, int height, int bits) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || !IsSupportedDepth(bits)) {
    throw ImageSizeError("bitmap: bad size or depth " + std::to_string(width) + "x" +
                         std::to_string(height) + "@" + std::to_string(bits));
  }
  if (int64_t{width} * height > kMaxPixels) {
    throw ImageSizeError("bitmap: " + std::to_string(width) + "x" + std::to_string(height) +
                         " exceeds the limit of " + std::to_string(kMaxPixels) + " pixels");
  }
  const size_t stride = StrideFor(width, bits);
  // Allocated before anything changes, so a failure leaves the bitmap whole.
  pixels_.assign(stride * static_cast<size_t>(height), 0);
  width_ = width;
  height_ = height;
  bits_ = bits;
  stride_ = stride;
  palette_.clear();
}

RgbColor CaptureBitmap::PixelAt(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * 3;
  return RgbColor{p[2], p[1], p[0]};
}

void CaptureBitmap::SetPixel(int x, int y, RgbColor c) {
  uint8_t* p = Row(y) + static_cast<size_t>(x) * 3;
  p[0] = c.Blue;
  p[1] = c.Green;
  p[2] = c.Red;
}

}  // namespace glim
