#pragma once

#include <array>
#include <cstdint>

#include "core/byte_buffer.h"
#include "core/color.h"

namespace glim {

// One colour table entry, in the byte order of a GIF colour table.
struct GifRgbEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;

  bool operator==(const GifRgbEntry& o) const {
    return Red == o.Red && Green == o.Green && Blue == o.Blue;
  }
};

// Bits per pixel of a colour table of `count` entries: 0 for none, else the
// smallest b >= 1 with 2^b >= count (1-2 -> 1, 3-4 -> 2, ..., 129-256 -> 8).
int BitsForColorCount(int count);

// A GIF colour table of up to 256 entries.
class TGIFColorMap {
 public:
  static constexpr int kMaxEntries = 256;

  virtual ~TGIFColorMap() = default;

  int EntryCount() const { return count_; }
  bool Empty() const { return count_ == 0; }
  const GifRgbEntry& Entry(int index) const { return entries_[index]; }
  int BitsPerPixel() const { return BitsForColorCount(count_); }

  // Emptying or refilling the table clears SortedByUse.
  void Clear();
  // Throws GIFException when the table already holds 256 entries.
  void Add(RgbColor color);
  void Assign(const RgbColor* colors, int count);

  // Entries have been reordered by frequency of use; a file that says so
  // needs version 89a.
  bool SortedByUse = false;

  // Writes the entries, then black up to 2^BitsPerPixel() entries; nothing
  // when empty.
  void SaveToStream(ByteBuffer& out) const;

 private:
  std::array<GifRgbEntry, kMaxEntries> entries_{};
  int count_ = 0;
};

class TGIFGlobalColorMap : public TGIFColorMap {};
class TGIFLocalColorMap : public TGIFColorMap {};

}  // namespace glim
