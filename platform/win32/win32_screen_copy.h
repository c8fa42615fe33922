#pragma once

#include <cstdint>
#include <vector>

#include "core/capture_bitmap.h"
#include "core/color.h"

namespace glim {

// Copies the on-screen part of the block whose top-left corner is (left, top)
// and whose size is the image's (24 bits) into the image; the rest of the
// image is left as it is. False when the screen could not be read.
bool CopyWin32Screen(int32_t left, int32_t top, CaptureBitmap& image);

// The system palette on palette displays; empty on true-colour displays.
std::vector<RgbColor> ReadWin32SystemPalette();

// Bits per pixel of the screen.
int Win32ScreenBitsPerPixel();

}  // namespace glim
