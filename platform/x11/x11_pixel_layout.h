#pragma once

#include <cstddef>
#include <cstdint>

#include "core/capture_bitmap.h"

namespace glim {

// How a ZPixmap image from the server stores one pixel of a true-colour visual.
struct PixelLayout {
  int BitsPerPixel = 32;  // 8, 16, 24 or 32
  bool LsbFirst = true;   // the server's image byte order
  uint32_t RedMask = 0xff0000;
  uint32_t GreenMask = 0x00ff00;
  uint32_t BlueMask = 0x0000ff;
};

// True for the layouts ConvertRows can read: 8 to 32 bits per pixel with
// non-empty colour masks of at most 16 bits each.
bool IsConvertible(const PixelLayout& layout);

// Bytes per row of a ZPixmap image of `width` pixels with the given scanline pad.
size_t ZPixmapStride(int width, int bits_per_pixel, int scanline_pad);

// Converts a block of `width` x `rows` pixels, rows `source_stride` bytes
// apart, into the 24-bit `image` with its top-left pixel at (x, y). The block
// must lie inside the image.
void ConvertRows(const PixelLayout& layout, const uint8_t* source, size_t source_stride, int width,
                 int rows, CaptureBitmap& image, int x, int y);

}  // namespace glim
