#include "platform/win32/win32_screen_copy.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/on_screen_part.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_windows.h"

namespace glim {

bool CopyWin32Screen(int32_t left, int32_t top, CaptureBitmap& image) {
  if (image.BitsPerPixel() != 24) return false;
  // The part of the block on the virtual screen, which holds every monitor:
  // the screen's device context reads them all, in the primary screen's
  // coordinates.
  const OnScreenPart part =
      FindOnScreenPart(left, top, image.Width(), image.Height(), Win32VirtualScreen());

  ScreenDc screen;
  if (!screen.Get()) return false;
  if (part.Empty()) return true;  // nothing of it on the screen
  const int w = part.Width;
  const int h = part.Height;

  // A DIB section is the one kind of bitmap whose bytes BitBlt writes in a
  // known layout: 24 bits, rows top first, as the image keeps them.
  DibSection dib(screen.Get(), w, h);
  if (!dib.Ok()) return false;
  if (!BitBlt(dib.Dc(), 0, 0, w, h, screen.Get(), part.ScreenLeft, part.ScreenTop, SRCCOPY)) {
    return false;
  }
  GdiFlush();
  const size_t row_bytes = static_cast<size_t>(w) * 3;
  const size_t column = static_cast<size_t>(part.ImageLeft) * 3;
  for (int y = 0; y < h; ++y) {
    std::memcpy(image.Row(part.ImageTop + y) + column, dib.Row(y), row_bytes);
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
