#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/win32_gdi.h"

namespace glim {

namespace {

// A BITMAPINFO with room for a colour table of 256 entries or three masks.
struct BitmapInfo256 {
  BITMAPINFOHEADER Header;
  RGBQUAD Colors[256];
};

// Describes the image's rows as a top-down DIB of its own depth, so that a
// bitmap the BMP output has already converted is handed over as it is.
BitmapInfo256 DescribeRows(const CaptureBitmap& image) {
  BitmapInfo256 info{};
  BITMAPINFOHEADER& h = info.Header;
  h.biSize = sizeof h;
  h.biWidth = image.Width();
  h.biHeight = -image.Height();
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(image.BitsPerPixel() == 15 ? 16 : image.BitsPerPixel());
  h.biCompression = BI_RGB;
  if (image.BitsPerPixel() == 16) {
    // 5-6-5; BI_RGB at 16 bits means 5-5-5.
    h.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    static_assert(sizeof masks <= sizeof info.Colors);
    std::memcpy(info.Colors, masks, sizeof masks);
  } else if (image.BitsPerPixel() <= 8) {
    const auto& palette = image.Palette();
    const size_t count = std::min<size_t>(palette.size(), size_t{1} << image.BitsPerPixel());
    for (size_t i = 0; i < count; ++i) {
      info.Colors[i] = RGBQUAD{palette[i].Blue, palette[i].Green, palette[i].Red, 0};
    }
    h.biClrUsed = static_cast<DWORD>(count);
  }
  return info;
}

// A bitmap in the screen's own format holding the image's pixels.
HBITMAP MakeDeviceBitmap(const CaptureBitmap& image) {
  ScreenDc screen;
  if (!screen.Get()) return nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), image.Width(), image.Height());
  if (!bitmap) return nullptr;
  const BitmapInfo256 info = DescribeRows(image);
  if (SetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(image.Height()), image.Data(),
                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS) == 0) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

HPALETTE MakePalette(const std::vector<RgbColor>& colors) {
  const size_t count = std::min<size_t>(colors.size(), 256);
  // LOGPALETTE has room for one entry; the rest follow it.
  std::vector<unsigned char> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(count);
  for (size_t i = 0; i < count; ++i) {
    palette->palPalEntry[i] = PALETTEENTRY{colors[i].Red, colors[i].Green, colors[i].Blue, 0};
  }
  return CreatePalette(palette);
}

// The clipboard is shared: another program may hold it for a moment.
bool OpenClipboardPatiently(HWND owner) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

// A hidden window that owns the clipboard while the data is placed: the
// documentation has SetClipboardData fail for a clipboard opened without one.
class ClipboardOwner {
 public:
  ClipboardOwner()
      : window_(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr)) {}
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;
  ~ClipboardOwner() {
    if (window_) DestroyWindow(window_);
  }
  HWND Get() const { return window_; }

 private:
  HWND window_;
};

}  // namespace

bool PutWin32ClipboardImage(const ClipboardImage& data) {
  if (!data.Image || data.Image->Empty()) return false;
  const CaptureBitmap& image = *data.Image;
  HBITMAP bitmap = MakeDeviceBitmap(image);
  if (!bitmap) return false;
  HPALETTE palette = image.Palette().empty() ? nullptr : MakePalette(image.Palette());

  ClipboardOwner owner;
  bool placed = false;
  if (OpenClipboardPatiently(owner.Get())) {
    EmptyClipboard();
    // Once placed, the clipboard owns the object; what it refused is ours to delete.
    placed = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    if (placed) bitmap = nullptr;
    if (palette && SetClipboardData(CF_PALETTE, palette) != nullptr) palette = nullptr;
    CloseClipboard();
  }
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  return placed;
}

}  // namespace glim
