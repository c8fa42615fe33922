#pragma once

#include <windows.h>

namespace glim::test {

// The test cursor: 32x32 monochrome, hot spot (5, 7). Its AND and XOR planes
// give three kinds of pixel, each drawn differently into a capture:
//   rows 0-15, columns 0-15:  AND 0, XOR 1  -> white
//   rows 16-19, columns 0-15: AND 1, XOR 1  -> the pixel below, inverted
//   everything else:          AND 1, XOR 0  -> the pixel below, unchanged
inline constexpr int kTestCursorHotX = 5;
inline constexpr int kTestCursorHotY = 7;

enum class CursorEffect { Keep, White, Invert };

inline CursorEffect TestCursorEffect(int x, int y) {
  if (x < 0 || y < 0 || x >= 16 || y >= 20) return CursorEffect::Keep;
  return y < 16 ? CursorEffect::White : CursorEffect::Invert;
}

inline HCURSOR CreateTestCursor() {
  BYTE and_plane[32 * 4];
  BYTE xor_plane[32 * 4];
  for (int y = 0; y < 32; ++y) {
    for (int byte = 0; byte < 4; ++byte) {
      BYTE a = 0xFF;
      BYTE x = 0x00;
      for (int bit = 0; bit < 8; ++bit) {
        const BYTE mask = static_cast<BYTE>(0x80 >> bit);
        switch (TestCursorEffect(byte * 8 + bit, y)) {
          case CursorEffect::White:
            a &= static_cast<BYTE>(~mask);
            x |= mask;
            break;
          case CursorEffect::Invert:
            x |= mask;
            break;
          case CursorEffect::Keep:
            break;
        }
      }
      and_plane[y * 4 + byte] = a;
      xor_plane[y * 4 + byte] = x;
    }
  }
  return CreateCursor(GetModuleHandleA(nullptr), kTestCursorHotX, kTestCursorHotY, 32, 32,
                      and_plane, xor_plane);
}

}  // namespace glim::test
