#pragma once

#include <stdexcept>
#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/enums.h"
#include "core/output_file.h"
#include "output/byte_sink.h"

namespace glim {

// An image the BMP format cannot hold (a file above 4 GiB).
class BmpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Converts `image` in place to `depth` (Device: `display_bits_per_pixel`) and
// writes it as an uncompressed BMP file into `file`; the caller commits it.
// Throws on every failure.
void SaveBmpFile(OutputFile& file, CaptureBitmap& image, BmpBitDepth depth,
                 int display_bits_per_pixel);

// The BMP file bytes of `image` as it stands (no conversion); an image
// without pixels gives no bytes.
ByteBuffer EncodeBmp(const CaptureBitmap& image);

// Writes the BMP file of `image` as it stands into `sink`; nothing for an
// image without pixels.
void WriteBmp(const CaptureBitmap& image, ByteSink& sink);

// The conversion step of SaveBmpFile on its own: `image` takes the depth of
// `depth` and keeps it. An image already at that depth is left untouched.
// Device means `display_bits_per_pixel`: 32 and 24 as they are, 15 and 16 the
// 5-5-5 layout, 1, 4 and 8 indexed against the image's own palette (a palette
// display); any other value keeps 24 bits.
void ConvertBmpDepth(CaptureBitmap& image, BmpBitDepth depth, int display_bits_per_pixel);

// The bits per pixel `depth` gives on a display of `display_bits_per_pixel`
// (15 for the 5-5-5 layout, which a BMP file stores in 16 bits).
int BmpTargetBits(BmpBitDepth depth, int display_bits_per_pixel);

}  // namespace glim
