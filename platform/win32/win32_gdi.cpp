/*
 * Builds the memory bitmap GDI draws into; bits_ is set only after every step has succeeded, so it
 * doubles as the success mark, and the destructor undoes whatever was reached.
 */
#include "platform/win32/win32_gdi.h"

namespace glim {

DibSection::DibSection(HDC compatible_with, int width, int height) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: rows top first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(compatible_with, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_) return;
  dc_ = CreateCompatibleDC(compatible_with);
  if (!dc_) return;
  old_bitmap_ = SelectObject(dc_, bitmap_);
  if (!old_bitmap_) return;
  bits_ = static_cast<uint8_t*>(bits);
  // Rows round up to 32-bit words: width 5 is 120 bits, (120 + 31) / 32 = 4 words, 16 bytes.
  stride_ = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
}

DibSection::~DibSection() {
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  if (dc_ && old_bitmap_) SelectObject(dc_, old_bitmap_);
  if (dc_) DeleteDC(dc_);
  if (bitmap_) DeleteObject(bitmap_);
}

}  // namespace glim
