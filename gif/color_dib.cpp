/*
 * Gives the colour reduction row access to its two images: a source read as 24-bit rows, in place
 * or through a converted copy, and an 8-bit indexed result. The writer makes its pixel store on
 * first use and moves it out in TakeImage. Its two flags keep that to one store per writer: once
 * the image is taken, neither method makes another.
 */
#include "gif/color_dib.h"

#include <algorithm>

#include "core/pixel_rows.h"
#include "gif/gif_exception.h"

namespace glim {

void TDIB::CheckRow(int row) const {
  if (row < 0 || row >= height_) throw GIFException("Scan line index out of range");
}

TDIBReader::TDIBReader(const CaptureBitmap& source)
    : TDIB(source.Width(), source.Height(), 24), source_(source) {
  if (source.BitsPerPixel() == 24 || source.Empty()) return;
  converted_.Reset(source.Width(), source.Height(), 24);
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* row = RowAsBgr(source, y, converted_.Row(y));
    // RowAsBgr may return a pointer other than the buffer it was given; the row is copied only
    // then.
    if (row != converted_.Row(y)) std::copy_n(row, size_t{3} * source.Width(), converted_.Row(y));
  }
}

const uint8_t* TDIBReader::RowPointer(int row) const {
  CheckRow(row);
  return converted_.Empty() ? source_.Row(row) : converted_.Row(row);
}

TDIBWriter::TDIBWriter(int bits, int width, int height, const std::vector<RgbColor>* palette)
    : TDIB(width, height, bits), palette_(palette) {
  if (bits != 8) throw GIFException("Unsupported PixelFormat");
  // The product is taken in 64 bits, since two large int sides could overflow before the
  // comparison.
  if (width <= 0 || height <= 0 || int64_t{width} * height > CaptureBitmap::kMaxPixels) {
    throw GIFException("Invalid image dimensions");
  }
}

void TDIBWriter::CreateStore() {
  image_.Width = Width();
  image_.Height = Height();
  const size_t n = palette_ == nullptr ? 0 : std::min<size_t>(palette_->size(), 256);
  image_.ColorTable.fill(RgbColor{0, 0, 0});
  if (n != 0) std::copy_n(palette_->begin(), n, image_.ColorTable.begin());
  image_.ImportantColors = static_cast<int>(n);
  try {
    image_.Pixels.assign(static_cast<size_t>(Width()) * static_cast<size_t>(Height()), 0);
  } catch (const std::bad_alloc&) {
    throw GIFOutOfMemory();
  }
  has_store_ = true;
}

uint8_t* TDIBWriter::RowPointer(int row) {
  if (!has_store_ && !taken_) CreateStore();
  if (!has_store_) throw GIFException("Image has no DIB");
  CheckRow(row);
  return image_.Pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(Width());
}

IndexedImage TDIBWriter::TakeImage() {
  // Taking an image with no row written gives one filled with index 0.
  if (!has_store_ && !taken_) CreateStore();
  if (!has_store_) throw GIFException("Image has no DIB");
  has_store_ = false;
  taken_ = true;
  return std::move(image_);
}

}  // namespace glim
