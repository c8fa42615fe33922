/*
 * Intersects a block with a screen and gives the overlap both in screen coordinates and relative
 * to the block's own corner. Both public overloads share one helper and differ only in the screen
 * edges they pass.
 */
#include "core/on_screen_part.h"

#include <algorithm>

namespace glim {

namespace {

OnScreenPart FindPart(int32_t left, int32_t top, int32_t width, int32_t height, int64_t screen_left,
                      int64_t screen_top, int64_t screen_right, int64_t screen_bottom) {
  const int64_t x0 = std::max<int64_t>(left, screen_left);
  const int64_t y0 = std::max<int64_t>(top, screen_top);
  // Right and bottom edges are exclusive: left -10 and width 100 on a 1920-pixel screen give x0 =
  // 0 and x1 = 90, so ImageLeft is 10 and Width 90.
  const int64_t x1 = std::min<int64_t>(int64_t{left} + width, screen_right);
  const int64_t y1 = std::min<int64_t>(int64_t{top} + height, screen_bottom);
  // Edges that merely touch do not overlap, and a zero or negative size ends here too.
  if (x1 <= x0 || y1 <= y0) return OnScreenPart{};
  // Every value now lies within the block or the screen, so within 32 bits.
  OnScreenPart part;
  part.ScreenLeft = static_cast<int32_t>(x0);
  part.ScreenTop = static_cast<int32_t>(y0);
  part.ImageLeft = static_cast<int32_t>(x0 - left);
  part.ImageTop = static_cast<int32_t>(y0 - top);
  part.Width = static_cast<int32_t>(x1 - x0);
  part.Height = static_cast<int32_t>(y1 - y0);
  return part;
}

}  // namespace

OnScreenPart FindOnScreenPart(int32_t left, int32_t top, int32_t width, int32_t height,
                              int64_t screen_width, int64_t screen_height) {
  return FindPart(left, top, width, height, 0, 0, screen_width, screen_height);
}

OnScreenPart FindOnScreenPart(int32_t left, int32_t top, int32_t width, int32_t height,
                              const ScreenBox& screen) {
  return FindPart(left, top, width, height, screen.Left, screen.Top, screen.Right, screen.Bottom);
}

}  // namespace glim
