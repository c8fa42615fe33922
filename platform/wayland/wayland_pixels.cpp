#include "platform/wayland/wayland_pixels.h"

#include <wayland-client-protocol.h>

#include <cstdio>
#include <cstring>

namespace glim {

namespace {

// The pixel formats as they lie in memory: wl_shm formats are DRM fourcc codes
// (little-endian words), except the first two, which have codes of their own.
enum class Layout { Unknown, Bgrx, Rgbx, Xbgr, Xrgb, Bgr, Rgb, Rgb565, Xrgb2101010, Xbgr2101010 };

Layout LayoutOf(uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return Layout::Bgrx;  // word A:R:G:B, bytes B, G, R, A
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      return Layout::Rgbx;
    case WL_SHM_FORMAT_RGBA8888:
    case WL_SHM_FORMAT_RGBX8888:
      return Layout::Xbgr;  // word R:G:B:A, bytes A, B, G, R
    case WL_SHM_FORMAT_BGRA8888:
    case WL_SHM_FORMAT_BGRX8888:
      return Layout::Xrgb;
    case WL_SHM_FORMAT_RGB888:
      return Layout::Bgr;  // word R:G:B, bytes B, G, R
    case WL_SHM_FORMAT_BGR888:
      return Layout::Rgb;
    case WL_SHM_FORMAT_RGB565:
      return Layout::Rgb565;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
      return Layout::Xrgb2101010;
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010:
      return Layout::Xbgr2101010;
    default:
      return Layout::Unknown;
  }
}

uint32_t Word32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reorders bytes: target B, G, R from the source bytes at the given offsets.
void Shuffle(const uint8_t* s, int width, int step, int b, int g, int r, uint8_t* t) {
  for (int x = 0; x < width; ++x, s += step, t += 3) {
    t[0] = s[b];
    t[1] = s[g];
    t[2] = s[r];
  }
}

}  // namespace

int ShmBytesPerPixel(uint32_t format) {
  switch (LayoutOf(format)) {
    case Layout::Unknown:
      return 0;
    case Layout::Bgr:
    case Layout::Rgb:
      return 3;
    case Layout::Rgb565:
      return 2;
    default:
      return 4;
  }
}

void ConvertShmRow(uint32_t format, const uint8_t* s, int width, uint8_t* t) {
  switch (LayoutOf(format)) {
    case Layout::Bgrx:
      // The common case, kept a plain loop the compiler can widen.
      for (int x = 0; x < width; ++x, s += 4, t += 3) std::memcpy(t, s, 3);
      return;
    case Layout::Rgbx:
      return Shuffle(s, width, 4, 2, 1, 0, t);
    case Layout::Xbgr:
      return Shuffle(s, width, 4, 1, 2, 3, t);
    case Layout::Xrgb:
      return Shuffle(s, width, 4, 3, 2, 1, t);
    case Layout::Bgr:
      std::memcpy(t, s, static_cast<size_t>(width) * 3);
      return;
    case Layout::Rgb:
      return Shuffle(s, width, 3, 2, 1, 0, t);
    case Layout::Rgb565:
      for (int x = 0; x < width; ++x, s += 2, t += 3) {
        const unsigned v = s[0] | unsigned{s[1]} << 8;
        const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // Widening repeats the top bits, so full intensity stays 255.
        t[0] = static_cast<uint8_t>(b << 3 | b >> 2);
        t[1] = static_cast<uint8_t>(g << 2 | g >> 4);
        t[2] = static_cast<uint8_t>(r << 3 | r >> 2);
      }
      return;
    case Layout::Xrgb2101010:
    case Layout::Xbgr2101010: {
      const bool red_high = LayoutOf(format) == Layout::Xrgb2101010;
      for (int x = 0; x < width; ++x, s += 4, t += 3) {
        const uint32_t v = Word32(s);
        const uint8_t high = static_cast<uint8_t>(v >> 22), mid = static_cast<uint8_t>(v >> 12),
                      low = static_cast<uint8_t>(v >> 2);
        t[0] = red_high ? low : high;
        t[1] = mid;
        t[2] = red_high ? high : low;
      }
      return;
    }
    case Layout::Unknown:
      return;
  }
}

std::string ShmFormatName(uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
      return "ARGB8888";
    case WL_SHM_FORMAT_XRGB8888:
      return "XRGB8888";
    default:
      break;
  }
  // Other codes are four printable characters (DRM fourcc).
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((format >> (8 * i)) & 0xff);
    if (c < 0x20 || c > 0x7e) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", format);
      return hex;
    }
    text += c;
  }
  return "fourcc '" + text + "'";
}

}  // namespace glim
