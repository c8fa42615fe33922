#pragma once

#include <vector>

#include "core/capture_bitmap.h"
#include "fuzz/byte_reader.h"
#include "output/bmp_output.h"

namespace glim::fuzz {

// Brings a 24-bit image to a depth the input picks, the way the BMP output
// does before it writes: one of the seven /bpp depths, or the display's own
// depth, with a palette from the input as a palette display would give.
// Every writer reads images of any depth, so each target goes through this.
inline void ConvertToPickedDepth(ByteReader& in, CaptureBitmap& image) {
  const uint8_t choice = in.Next();
  const int pick = choice % 9;
  if (pick == 0) return;
  if (pick <= 7) {
    ConvertBmpDepth(image, static_cast<BmpBitDepth>(pick), 32);
    return;
  }
  static const int kDisplayBits[] = {1, 4, 8, 15, 16, 24, 32, 0};
  const int display_bits = kDisplayBits[(choice / 9) % 8];
  std::vector<RgbColor> palette(in.Next());
  for (auto& c : palette) c = RgbColor{in.Next(), in.Next(), in.Next()};
  image.SetPalette(std::move(palette));
  ConvertBmpDepth(image, BmpBitDepth::Device, display_bits);
}

}  // namespace glim::fuzz
