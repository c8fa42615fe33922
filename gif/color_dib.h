#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "core/capture_bitmap.h"
#include "core/color.h"
#include "gif/indexed_image.h"

namespace glim {

// Out of memory while building the indexed result; what() names it.
class GIFOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "Failed to allocate memory for GIF DIB"; }
};

// Common base of the two row accessors of the colour reduction: an image of
// a given size presented at a given pixel format, rows counted from the top.
class TDIB {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }

 protected:
  TDIB(int width, int height, int bits) : width_(width), height_(height), bits_(bits) {}
  ~TDIB() = default;
  // Throws GIFException "Scan line index out of range" unless 0 <= row < height.
  void CheckRow(int row) const;

 private:
  int width_;
  int height_;
  int bits_;
};

// Reads the working image row by row at 24 bits: blue, green, red per pixel.
class TDIBReader : public TDIB {
 public:
  // A 24-bit image (the capture format) is read where it is. Any other depth
  // (an image a BMP save converted) is read from a 24-bit copy made here, so
  // the source itself is never changed.
  explicit TDIBReader(const CaptureBitmap& source);
  const uint8_t* RowPointer(int row) const;

 private:
  const CaptureBitmap& source_;
  CaptureBitmap converted_;  // empty unless the source is not 24 bits
};

// Builds the indexed result: one index byte per pixel, rows from the top,
// with the 256-entry colour table taken from the palette (entries beyond the
// palette black). The pixel store is created at the first RowPointer call and
// handed over by TakeImage.
class TDIBWriter : public TDIB {
 public:
  // Only 8 bits per pixel can be held in an IndexedImage: any other format
  // throws GIFException "Unsupported PixelFormat"; a width or height that is
  // not positive throws "Invalid image dimensions". The palette is not owned
  // and must outlive the writer; at most its first 256 entries are used.
  TDIBWriter(int bits, int width, int height, const std::vector<RgbColor>* palette);

  // Row `row` (from the top) of the store, width bytes, writable. Throws
  // "Image has no DIB" after TakeImage, "Scan line index out of range" for a
  // row outside the image, GIFOutOfMemory when the store cannot be allocated.
  uint8_t* RowPointer(int row);

  // Hands over the finished image; afterwards the writer has no store.
  IndexedImage TakeImage();

 private:
  void CreateStore();

  const std::vector<RgbColor>* palette_;
  IndexedImage image_;
  bool has_store_ = false;
  bool taken_ = false;
};

}  // namespace glim
