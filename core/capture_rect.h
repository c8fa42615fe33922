#pragma once

#include <cstdint>

namespace glim {

// A rectangle of the primary screen in signed pixels. Sums such as Left + Width
// may leave the 32-bit range: compare them in 64 bits (Right(), Bottom()).
struct CaptureRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;

  int64_t Right() const { return int64_t{Left} + Width; }
  int64_t Bottom() const { return int64_t{Top} + Height; }
  bool operator==(const CaptureRect& o) const {
    return Left == o.Left && Top == o.Top && Width == o.Width && Height == o.Height;
  }
  bool operator!=(const CaptureRect& o) const { return !(*this == o); }
};

// Edges of a screen area: right and bottom are one past the last pixel.
struct ScreenBox {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool operator==(const ScreenBox& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
};

}  // namespace glim
