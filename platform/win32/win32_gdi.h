#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace glim {

// The screen's device context, released when this goes.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// A 24-bit top-down DIB section selected into a memory DC: GDI draws into it,
// and its rows are read and written directly in the image's own layout
// (blue, green, red; rows padded to 4 bytes).
class DibSection {
 public:
  DibSection(HDC compatible_with, int width, int height);
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
  ~DibSection();

  bool Ok() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  uint8_t* Row(int y) { return bits_ + static_cast<size_t>(y) * stride_; }
  size_t Stride() const { return stride_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint8_t* bits_ = nullptr;
  size_t stride_ = 0;
};

}  // namespace glim
