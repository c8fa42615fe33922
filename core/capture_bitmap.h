#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/pixel_memory.h"
#include "core/row_gate.h"

namespace glim {

// A bitmap of a size or depth it cannot take; the message says which.
class ImageSizeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's working image. Rows are addressed from the top and padded to
// a multiple of 4 bytes, as in a Windows DIB, so a BMP writer can emit them as
// they are. A capture is 24 bits per pixel, stored blue, green, red; the BMP
// output converts it in place to 1, 4, 8, 15 (16-bit 5-5-5), 16 (5-6-5) or 32.
class CaptureBitmap {
 public:
  // Largest pixel count a bitmap may hold: 2^28 pixels are 768 MiB at 24 bits
  // and 1 GiB at 32, so every size and offset fits a 32-bit size_t too.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;
  // Longest side: far beyond any screen, and small enough that a row of
  // 32-bit pixels times 32 bits still fits in 32 bits.
  static constexpr int kMaxSide = 1 << 20;

  CaptureBitmap() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Bytes per stored row: ((width * storage bits + 31) / 32) * 4.
  size_t Stride() const { return stride_; }
  static size_t StrideFor(int width, int bits);

  // Sets size and depth; every pixel becomes 0 (black) and the palette is
  // dropped. Throws ImageSizeError beyond kMaxSide or kMaxPixels or for a bad
  // depth, std::bad_alloc when the memory cannot be had; the bitmap is
  // unchanged then.
  void Reset(int width, int height, int bits);

  uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  uint8_t* Data() { return pixels_.data(); }
  const uint8_t* Data() const { return pixels_.data(); }
  size_t SizeBytes() const { return pixels_.size(); }

  // Only images grabbed on palette displays, or converted to 8 bits or fewer, carry one.
  const std::vector<RgbColor>& Palette() const { return palette_; }
  void SetPalette(std::vector<RgbColor> palette) { palette_ = std::move(palette); }

  // Bits per pixel of the display the image was copied from (the BMP
  // writer's Device depth); 0 when unknown. Recorded by the grab, so a save
  // never asks the display; a Reset keeps it.
  int DisplayBitsPerPixel() const { return display_bits_; }
  void SetDisplayBitsPerPixel(int bits) { display_bits_ = bits; }

  // While the pixels are still being filled in (RowGate), a reader calls
  // AwaitRows before it reads rows [0, rows); without a gate it returns at
  // once. Throws CaptureAborted when the filling was given up.
  void SetRowGate(const RowGate* gate) { gate_ = gate; }
  void AwaitRows(int32_t rows) const {
    if (gate_ != nullptr) gate_->Await(rows);
  }

  // 24-bit access helpers for tests and small tools.
  RgbColor PixelAt(int x, int y) const;
  void SetPixel(int x, int y, RgbColor c);

 private:
  int width_ = 0;
  int height_ = 0;
  int bits_ = 24;
  size_t stride_ = 0;
  std::vector<uint8_t, PixelAllocator<uint8_t>> pixels_;
  std::vector<RgbColor> palette_;
  int display_bits_ = 0;
  const RowGate* gate_ = nullptr;
};

bool IsSupportedDepth(int bits);

}  // namespace glim
