#pragma once

#include <cstdint>

#include "core/capture_rect.h"

namespace glim {

// The part of a screen block that lies on the screen: what a screen copy
// reads, and where it lands in the block's image. The rest of the block is
// off the screen and stays as the image had it.
struct OnScreenPart {
  int32_t ScreenLeft = 0;  // its top-left corner on the screen
  int32_t ScreenTop = 0;
  int32_t ImageLeft = 0;  // the same corner in the block's image
  int32_t ImageTop = 0;
  int32_t Width = 0;  // 0 (and Height 0) when nothing of the block is on the screen
  int32_t Height = 0;

  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// The on-screen part of the `width` x `height` block whose top-left corner
// is the screen point (left, top), on a screen of `screen_width` x
// `screen_height` pixels from (0, 0). Computed in 64 bits: left + width may
// leave the 32-bit range.
OnScreenPart FindOnScreenPart(int32_t left, int32_t top, int32_t width, int32_t height,
                              int64_t screen_width, int64_t screen_height);
// The same on a screen that is the box `screen`, whose corner may lie left
// of or above (0, 0) (Windows' virtual screen); ScreenLeft and ScreenTop are
// then in the box's coordinates.
OnScreenPart FindOnScreenPart(int32_t left, int32_t top, int32_t width, int32_t height,
                              const ScreenBox& screen);

}  // namespace glim
