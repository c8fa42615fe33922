#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/capture_bitmap.h"
#include "core/color.h"

namespace glim {

// How a ZPixmap image from the server stores one pixel: the colour masks of
// a true-colour visual, or the colormap's colours on a visual whose pixels
// index one (PseudoColor, StaticColor, GrayScale, StaticGray).
struct PixelLayout {
  int BitsPerPixel = 32;  // 8, 16, 24 or 32
  bool LsbFirst = true;   // the server's image byte order
  uint32_t RedMask = 0xff0000;
  uint32_t GreenMask = 0x00ff00;
  uint32_t BlueMask = 0x0000ff;
  // The colour of each pixel value when pixels index a colormap; empty for
  // true colour. A value past its end is black.
  std::vector<RgbColor> Colors;
};

// True for the layouts ConvertRows can read: 8 to 32 bits per pixel with
// non-empty colour masks of at most 16 bits each, or 8-bit pixels indexing
// a colormap.
bool IsConvertible(const PixelLayout& layout);

// Bytes per row of a ZPixmap image of `width` pixels with the given scanline pad.
size_t ZPixmapStride(int width, int bits_per_pixel, int scanline_pad);

// Converts a block of `width` x `rows` pixels, rows `source_stride` bytes
// apart, into the 24-bit `image` with its top-left pixel at (x, y). The block
// must lie inside the image.
void ConvertRows(const PixelLayout& layout, const uint8_t* source, size_t source_stride, int width,
                 int rows, CaptureBitmap& image, int x, int y);

}  // namespace glim
