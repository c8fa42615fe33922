/*
 * Tells clicks from drags and turns a drag into a box and its size text, widening differences to
 * 64 bits so far-apart corners cannot overflow.
 */
#include "capture/pointer_drag.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace glim {

bool IsClick(CursorPoint down, CursorPoint up) {
  return std::llabs(int64_t{up.X} - down.X) <= kClickSlop &&
         std::llabs(int64_t{up.Y} - down.Y) <= kClickSlop;
}

namespace {

// One past `edge`, kept in the 32-bit range.
int32_t After(int32_t edge) {
  return edge == std::numeric_limits<int32_t>::max() ? edge : edge + 1;
}

}  // namespace

ScreenBox DragBox(CursorPoint down, CursorPoint up) {
  // Right and bottom lie one past the last pixel: (10, 10) to (7, 12) gives 7, 10, 11, 13, shown
  // as 4 x 3.
  return ScreenBox{std::min(down.X, up.X), std::min(down.Y, up.Y), After(std::max(down.X, up.X)),
                   After(std::max(down.Y, up.Y))};
}

std::string DragSizeText(const ScreenBox& box) {
  return std::to_string(int64_t{box.Right} - box.Left) + " x " +
         std::to_string(int64_t{box.Bottom} - box.Top);
}

}  // namespace glim
