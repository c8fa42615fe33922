#include "platform/win32/win32_screen_copy.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/win32_gdi.h"

namespace glim {

bool CopyWin32Screen(int32_t left, int32_t top, CaptureBitmap& image) {
  if (image.BitsPerPixel() != 24) return false;
  // The part of the block on the primary screen, in 64 bits: left + width
  // may leave the 32-bit range.
  const int64_t screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int64_t screen_h = GetSystemMetrics(SM_CYSCREEN);
  const int64_t x0 = std::max<int64_t>(left, 0);
  const int64_t y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{left} + image.Width(), screen_w);
  const int64_t y1 = std::min<int64_t>(int64_t{top} + image.Height(), screen_h);

  ScreenDc screen;
  if (!screen.Get()) return false;
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of it on the screen
  const int w = static_cast<int>(x1 - x0);
  const int h = static_cast<int>(y1 - y0);

  // A DIB section is the one kind of bitmap whose bytes BitBlt writes in a
  // known layout: 24 bits, rows top first, as the image keeps them.
  DibSection dib(screen.Get(), w, h);
  if (!dib.Ok()) return false;
  if (!BitBlt(dib.Dc(), 0, 0, w, h, screen.Get(), static_cast<int>(x0), static_cast<int>(y0),
              SRCCOPY)) {
    return false;
  }
  GdiFlush();
  const size_t row_bytes = static_cast<size_t>(w) * 3;
  const size_t column = static_cast<size_t>(x0 - left) * 3;
  for (int y = 0; y < h; ++y) {
    std::memcpy(image.Row(static_cast<int>(y0 - top) + y) + column, dib.Row(y), row_bytes);
  }
  return true;
}

std::vector<RgbColor> ReadWin32SystemPalette() {
  ScreenDc screen;
  if (!screen.Get() || !(GetDeviceCaps(screen.Get(), RASTERCAPS) & RC_PALETTE)) return {};
  PALETTEENTRY entries[256] = {};
  const UINT count = GetSystemPaletteEntries(screen.Get(), 0, 256, entries);
  std::vector<RgbColor> palette;
  palette.reserve(count);
  for (UINT i = 0; i < count && i < 256; ++i) {
    palette.push_back(RgbColor{entries[i].peRed, entries[i].peGreen, entries[i].peBlue});
  }
  return palette;
}

int Win32ScreenBitsPerPixel() {
  ScreenDc screen;
  return screen.Get() ? GetDeviceCaps(screen.Get(), BITSPIXEL) : 0;
}

}  // namespace glim
