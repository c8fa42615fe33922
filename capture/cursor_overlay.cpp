/*
 * Decides whether the pointer falls inside the captured area and blends its image into the 24-bit
 * capture. The blend clips the cursor to the bitmap first, so the pixel loop needs no bounds
 * checks.
 */
#include "capture/cursor_overlay.h"

#include <algorithm>

namespace glim {

bool CursorInArea(int32_t x, int32_t y, const CaptureRect& area) {
  return area.Left < x && x <= area.Right() && area.Top < y && y <= area.Bottom();
}

namespace {

// Premultiplied "over": dst = src + dst * (255 - alpha) / 255, rounded.
uint8_t Over(uint32_t src, uint8_t dst, uint32_t inverse_alpha) {
  // Divides by 255 without a division: dst 200 and inverse alpha 127 give t = 25528, then (25528 +
  // 99) >> 8 = 100, the rounded 99.6.
  const uint32_t t = dst * inverse_alpha + 128;
  return static_cast<uint8_t>(std::min<uint32_t>(255, src + ((t + (t >> 8)) >> 8)));
}

}  // namespace

void BlendCursor(const CursorImage& cursor, CaptureBitmap& image, int64_t x, int64_t y) {
  if (image.BitsPerPixel() != 24 || cursor.Width <= 0 || cursor.Height <= 0 ||
      cursor.Argb.size() < static_cast<size_t>(cursor.Width) * cursor.Height) {
    return;
  }
  const int64_t origin_x = x - cursor.HotX;
  const int64_t origin_y = y - cursor.HotY;
  // Cursor columns left of the image are skipped: x = 5 with HotX = 8 puts the origin at -3, so
  // drawing starts at column 3.
  const int64_t x0 = std::max<int64_t>(0, -origin_x);
  const int64_t x1 = std::min<int64_t>(cursor.Width, image.Width() - origin_x);
  const int64_t y0 = std::max<int64_t>(0, -origin_y);
  const int64_t y1 = std::min<int64_t>(cursor.Height, image.Height() - origin_y);
  for (int64_t cy = y0; cy < y1; ++cy) {
    const uint32_t* src = cursor.Argb.data() + cy * cursor.Width;
    uint8_t* dst = image.Row(static_cast<int>(origin_y + cy));
    for (int64_t cx = x0; cx < x1; ++cx) {
      const uint32_t argb = src[cx];
      const uint32_t inverse_alpha = 255 - (argb >> 24);
      uint8_t* p = dst + (origin_x + cx) * 3;
      p[0] = Over(argb & 0xFF, p[0], inverse_alpha);
      p[1] = Over((argb >> 8) & 0xFF, p[1], inverse_alpha);
      p[2] = Over((argb >> 16) & 0xFF, p[2], inverse_alpha);
    }
  }
}

}  // namespace glim
