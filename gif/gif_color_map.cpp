/*
 * Holds the colours of a GIF table and writes them as red, green, blue bytes, padded to the
 * power-of-two size that the format requires. The entry count drives everything: it decides the
 * bit depth, and the bit depth the bytes written.
 */
#include "gif/gif_color_map.h"

#include <string>

#include "gif/gif_exception.h"

namespace glim {

int BitsForColorCount(int count) {
  if (count <= 0) return 0;
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

void TGIFColorMap::Clear() {
  count_ = 0;
  SortedByUse = false;
}

void TGIFColorMap::Add(RgbColor color) {
  if (count_ >= kMaxEntries) {
    throw GIFException("Color table full: a GIF color table holds at most 256 entries");
  }
  entries_[count_++] = GifRgbEntry{color.Red, color.Green, color.Blue};
  SortedByUse = false;
}

void TGIFColorMap::Assign(const RgbColor* colors, int count) {
  // Checked before Clear, so a rejected count leaves the old table untouched.
  if (count < 0 || count > kMaxEntries) {
    throw GIFException("Color table of " + std::to_string(count) +
                       " entries: a GIF color table holds 0 to 256");
  }
  Clear();
  for (int i = 0; i < count; ++i) {
    entries_[i] = GifRgbEntry{colors[i].Red, colors[i].Green, colors[i].Blue};
  }
  count_ = count;
}

void TGIFColorMap::SaveToStream(ByteBuffer& out) const {
  // Without this return, 0 bits would still yield 3 << 0 = 3 bytes.
  if (count_ == 0) return;
  // The table in one piece: entries, then zero entries up to a power of two.
  const size_t written = size_t{3} << BitsPerPixel();
  // Five entries need 3 bits, so 24 bytes are appended: 15 of colour, 9 zero.
  const size_t start = out.size();
  out.resize(start + written, 0);
  for (int i = 0; i < count_; ++i) {
    out[start + 3 * i] = entries_[i].Red;
    out[start + 3 * i + 1] = entries_[i].Green;
    out[start + 3 * i + 2] = entries_[i].Blue;
  }
}

}  // namespace glim
