/*
 * Turns rows of a ZPixmap image into 24-bit rows of blue, green and red bytes. ConvertRows picks
 * one of three paths for a block: a colormap lookup, a fast byte repacking for the common 32-bit
 * layout, or a general one that extracts and scales each channel by its mask. IsConvertible has to
 * accept the layout first, since the general path divides by each channel's maximum and relies on
 * the limits checked there.
 */
#include "platform/x11/x11_pixel_layout.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLIM_HAVE_SSSE3_PATH 1
#endif

namespace glim {

namespace {

struct Channel {
  int Shift = 0;
  int Bits = 0;
  uint32_t Max = 0;
};

// Finds the lowest run of set bits: 0x07e0 gives Shift 5, Bits 6 and Max 63. Bits above a gap are
// left out, which is how IsConvertible detects a split mask.
Channel ChannelOf(uint32_t mask) {
  Channel c;
  if (mask == 0) return c;
  while (((mask >> c.Shift) & 1u) == 0) ++c.Shift;
  while (c.Shift + c.Bits < 32 && ((mask >> (c.Shift + c.Bits)) & 1u) != 0) ++c.Bits;
  // Shifting a 32-bit value by 32 is undefined, so a full mask gets its maximum directly.
  c.Max = (c.Bits >= 32) ? 0xffffffffu : ((1u << c.Bits) - 1);
  return c;
}

// Rounds to the nearest of 0 to 255: 16 of 31 gives (4080 + 15) / 31 = 132, and Max gives 255. Max
// must not be 0, and channels of up to 16 bits keep the product within 32 bits.
uint8_t Scale(uint32_t pixel, const Channel& c) {
  const uint32_t value = (pixel >> c.Shift) & c.Max;
  return static_cast<uint8_t>((value * 255 + c.Max / 2) / c.Max);
}

// The bytes 0x12, 0x34 read as 0x3412 with the low byte first and as 0x1234 otherwise, whatever
// the host's own order.
uint32_t ReadPixel(const uint8_t* p, int bytes, bool lsb_first) {
  uint32_t v = 0;
  if (lsb_first) {
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  } else {
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  }
  return v;
}

// The common case, 32-bit pixels B, G, R, X in memory: four pixels at a time
// become three 32-bit words of B, G, R bytes.
void ConvertBgrx(const uint8_t* src, int width, uint8_t* dst) {
  int i = 0;
  for (; i + 4 <= width; i += 4, src += 16, dst += 12) {
    uint32_t p[4];
    std::memcpy(p, src, 16);
    // On a little-endian host the three words hold, in memory order, B0 G0 R0 B1, then G1 R1 B2
    // G2, then R2 B3 G3 R3.
    const uint32_t out[3] = {(p[0] & 0xffffffu) | (p[1] << 24),
                             ((p[1] >> 8) & 0xffffu) | (p[2] << 16),
                             ((p[2] >> 16) & 0xffu) | (p[3] << 8)};
    std::memcpy(dst, out, 12);
  }
  for (; i < width; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

#ifdef GLIM_HAVE_SSSE3_PATH
// Sixteen pixels at a time: one byte shuffle per four pixels drops the X
// bytes, and three shifted ORs pack the four 12-byte pieces into 48 bytes.
__attribute__((target("ssse3"))) void ConvertBgrxSsse3(const uint8_t* src, int width,
                                                       uint8_t* dst) {
  // An index of -1 writes a zero byte, so the top four bytes are clear and the pieces can be
  // joined by OR.
  const __m128i drop_x = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 16 <= width; i += 16, src += 64, dst += 48) {
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), drop_x);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), drop_x);
    const __m128i c =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)), drop_x);
    const __m128i d =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)), drop_x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16),
                     _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                     _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  // The loop has already moved src and dst on; up to 15 pixels are left.
  ConvertBgrx(src, width - i, dst);
}

// The converter above is compiled for SSSE3 whatever the build's target, so it may run only after
// this check.
bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

bool IsLittleEndianHost() {
  const uint16_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

}  // namespace

bool IsConvertible(const PixelLayout& layout) {
  const int bpp = layout.BitsPerPixel;
  if (!layout.Colors.empty()) return bpp == 8;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  for (uint32_t mask : {layout.RedMask, layout.GreenMask, layout.BlueMask}) {
    const Channel c = ChannelOf(mask);
    if (c.Bits == 0 || c.Bits > 16) return false;
    if ((static_cast<uint64_t>(c.Max) << c.Shift) != mask) return false;  // not contiguous
  }
  return true;
}

// Rounds the row up to whole pad units: 10 pixels of 24 bits are 240 bits, padded to 256 with a
// pad of 32, so 32 bytes.
size_t ZPixmapStride(int width, int bits_per_pixel, int scanline_pad) {
  if (scanline_pad <= 0) scanline_pad = 32;
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel);
  const size_t pad = static_cast<size_t>(scanline_pad);
  return (bits + pad - 1) / pad * pad / 8;
}

void ConvertRows(const PixelLayout& layout, const uint8_t* source, size_t source_stride, int width,
                 int rows, CaptureBitmap& image, int x, int y) {
  if (!layout.Colors.empty()) {
    // One byte per pixel, an index into the colormap.
    RgbColor table[256] = {};
    // Filling a table of 256 entries lets any byte index it without a range check, even when the
    // colormap is shorter.
    std::copy_n(layout.Colors.begin(), std::min<size_t>(layout.Colors.size(), 256), table);
    for (int row = 0; row < rows; ++row) {
      const uint8_t* src = source + static_cast<size_t>(row) * source_stride;
      uint8_t* dst = image.Row(y + row) + static_cast<size_t>(x) * 3;
      for (int i = 0; i < width; ++i, dst += 3) {
        const RgbColor& c = table[src[i]];
        dst[0] = c.Blue;
        dst[1] = c.Green;
        dst[2] = c.Red;
      }
    }
    return;
  }
  // The fast converters ignore the masks and work on host-order words, so the layout and the host
  // must both match exactly.
  const bool bgrx = layout.BitsPerPixel == 32 && layout.RedMask == 0xff0000 &&
                    layout.GreenMask == 0xff00 && layout.BlueMask == 0xff && layout.LsbFirst &&
                    IsLittleEndianHost();
  if (bgrx) {
    auto convert = ConvertBgrx;
#ifdef GLIM_HAVE_SSSE3_PATH
    if (HasSsse3()) convert = ConvertBgrxSsse3;
#endif
    for (int row = 0; row < rows; ++row) {
      convert(source + static_cast<size_t>(row) * source_stride, width,
              image.Row(y + row) + static_cast<size_t>(x) * 3);
    }
    return;
  }
  const Channel red = ChannelOf(layout.RedMask);
  const Channel green = ChannelOf(layout.GreenMask);
  const Channel blue = ChannelOf(layout.BlueMask);
  const int bytes = layout.BitsPerPixel / 8;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* src = source + static_cast<size_t>(row) * source_stride;
    uint8_t* dst = image.Row(y + row) + static_cast<size_t>(x) * 3;
    for (int i = 0; i < width; ++i, src += bytes, dst += 3) {
      const uint32_t pixel = ReadPixel(src, bytes, layout.LsbFirst);
      dst[0] = Scale(pixel, blue);
      dst[1] = Scale(pixel, green);
      dst[2] = Scale(pixel, red);
    }
  }
}

}  // namespace glim
