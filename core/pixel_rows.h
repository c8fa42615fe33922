#pragma once

#include <cstdint>

#include "core/capture_bitmap.h"

namespace glim {

// Row access shared by the writers: every writer reads the working image one
// row at a time into a buffer of its own, so no writer copies the whole image.

// Row y as blue, green, red bytes: the image's own row when it has 24 bits,
// otherwise expanded into `scratch` (width * 3 bytes) and `scratch` returned.
// Palette indices beyond the palette read as black; 5-bit components are
// widened by repeating their top bits (31 -> 255).
const uint8_t* RowAsBgr(const CaptureBitmap& image, int y, uint8_t* scratch);

// Row y as red, green, blue bytes into `rgb` (width * 3 bytes), any depth.
void RowToRgb(const CaptureBitmap& image, int y, uint8_t* rgb);

// Swaps the first and third byte of `width` 3-byte pixels: BGR <-> RGB.
void SwapRedBlue(const uint8_t* in, uint8_t* out, int width);

}  // namespace glim
