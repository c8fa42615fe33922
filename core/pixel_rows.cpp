/*
 * Unpacks one bitmap row at a time into 3-byte pixels, blue first or red first. RowAsBgr decodes
 * by depth; RowToRgb reorders 24 and 32 bits directly and sends other depths through RowAsBgr,
 * then swaps within the caller's buffer.
 */
#include "core/pixel_rows.h"

#include <cstring>

namespace glim {

namespace {

// For 5-bit 16 this gives 128 | 4 = 132. The input must fit its 5 or 6 bits, since the cast drops
// anything higher.
uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

void SwapRedBlue(const uint8_t* in, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += 3, out += 3) {
    // Held back so that `in` and `out` may be the same buffer.
    const uint8_t first = in[0];
    out[0] = in[2];
    out[1] = in[1];
    out[2] = first;
  }
}

const uint8_t* RowAsBgr(const CaptureBitmap& image, int y, uint8_t* scratch) {
  const uint8_t* row = image.Row(y);
  const int width = image.Width();
  uint8_t* out = scratch;
  switch (image.BitsPerPixel()) {
    case 24:
      // Nothing is written to `scratch` here, so callers must read through the returned pointer.
      return row;
    case 32:
      for (int x = 0; x < width; ++x, out += 3, row += 4) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
      }
      break;
    case 15:
    case 16: {
      const bool is565 = image.BitsPerPixel() == 16;
      for (int x = 0; x < width; ++x, out += 3, row += 2) {
        // Put together low byte first, which works whatever the host's byte order or the row's
        // alignment.
        const uint32_t v = row[0] | (uint32_t{row[1]} << 8);
        out[0] = Expand5(v & 0x1F);
        // Green has six bits at depth 16 and five at 15, which moves red's lowest bit from 10 to
        // 11.
        out[1] = is565 ? Expand6((v >> 5) & 0x3F) : Expand5((v >> 5) & 0x1F);
        out[2] = Expand5(is565 ? (v >> 11) & 0x1F : (v >> 10) & 0x1F);
      }
      break;
    }
    default: {  // 1, 4 and 8 bits: palette indices, leftmost pixel in the high bits
      const int bits = image.BitsPerPixel();
      const auto& palette = image.Palette();
      for (int x = 0; x < width; ++x, out += 3) {
        unsigned index;
        if (bits == 8) {
          index = row[x];
        } else if (bits == 4) {
          // Even pixels sit in the high half of the byte, odd ones in the low half.
          index = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        } else {
          // Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
          index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
        const RgbColor c = index < palette.size() ? palette[index] : RgbColor{};
        out[0] = c.Blue;
        out[1] = c.Green;
        out[2] = c.Red;
      }
      break;
    }
  }
  return scratch;
}

void RowToRgb(const CaptureBitmap& image, int y, uint8_t* rgb) {
  const int width = image.Width();
  switch (image.BitsPerPixel()) {
    case 24:
      SwapRedBlue(image.Row(y), rgb, width);
      return;
    case 32: {
      const uint8_t* in = image.Row(y);
      for (int x = 0; x < width; ++x, in += 4, rgb += 3) {
        rgb[0] = in[2];
        rgb[1] = in[1];
        rgb[2] = in[0];
      }
      return;
    }
    default:
      // RowAsBgr may write into its scratch in place: expand, then swap in place.
      RowAsBgr(image, y, rgb);
      SwapRedBlue(rgb, rgb, width);
      return;
  }
}

}  // namespace glim
