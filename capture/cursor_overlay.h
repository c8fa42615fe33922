#pragma once

#include <cstdint>
#include <vector>

#include "core/capture_bitmap.h"
#include "core/capture_rect.h"

namespace glim {

// A cursor image as some desktops hand it over: hot spot and premultiplied
// ARGB pixels (0xAARRGGBB), rows from the top.
struct CursorImage {
  int32_t HotX = 0;
  int32_t HotY = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Argb;
};

// Whether the edge rule lets the cursor at screen point (x, y) be drawn into
// `area`: strictly right of its left edge and below its top edge, at most on
// its right and bottom edges.
bool CursorInArea(int32_t x, int32_t y, const CaptureRect& area);

// Blends `cursor` over the 24-bit `image` with its hot spot on the image point
// (x, y); parts outside the image are cut off.
void BlendCursor(const CursorImage& cursor, CaptureBitmap& image, int64_t x, int64_t y);

}  // namespace glim
