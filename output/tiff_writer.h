#pragma once

#include <stdexcept>
#include <string>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "output/byte_sink.h"

namespace glim {

// The TIFF writer's own failures (an image it cannot describe).
class TiffError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ImageWidth and ImageLength are SHORT fields.
constexpr int kMaxTiffSide = 65535;

// Writes `image` as an uncompressed single-strip "II" TIFF: layout A for
// 1 bit, B for 4 and 8 bits (palette), C for 24 and 32 bits (RGB; 15 and 16
// bits are expanded to it). Throws TiffError for a side above kMaxTiffSide and
// FileError when the file cannot be written; an image without pixels gives an
// empty file. The caller commits `file`.
void SaveTiffFile(OutputFile& file, const CaptureBitmap& image);
ByteBuffer EncodeTiff(const CaptureBitmap& image);
// Writes the TIFF into `sink`, which must stand at the start of the stream
// (the IFD offset is patched into byte 4 at the end).
void WriteTiffImage(ByteSink& sink, const CaptureBitmap& image);

}  // namespace glim
