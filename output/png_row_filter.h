#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glim {

// PNG filter types (PNG spec, section 9.2).
enum PngFilterType : uint8_t {
  kPngFilterNone = 0,
  kPngFilterSub = 1,
  kPngFilterUp = 2,
  kPngFilterAverage = 3,
  kPngFilterPaeth = 4,
};
constexpr int kPngFilterCount = 5;

// A set of filter types, bit t standing for type t.
using PngRowFilterSet = uint8_t;
constexpr PngRowFilterSet PngFilterBit(PngFilterType type) {
  return static_cast<PngRowFilterSet>(1u << type);
}
// What a TPNGImage starts with: every type but Up.
constexpr PngRowFilterSet kDefaultPngRowFilters =
    PngFilterBit(kPngFilterNone) | PngFilterBit(kPngFilterSub) | PngFilterBit(kPngFilterAverage) |
    PngFilterBit(kPngFilterPaeth);

// The heuristic's score of a filtered row: the number of positions k from 4 to
// size - 1 at which bytes k - 4 .. k are all equal (overlapping windows each
// count). Rows of 4 bytes or fewer score 0.
size_t PngRunScore(const uint8_t* bytes, size_t size);

// Filters one row after another. Fill RawRow() with the next row, call
// FilterRow(): it filters the row with every type in the set, scores each in
// the order None, Sub, Up, Average, Paeth, keeps the first best score (None
// when all score 0) and returns the filter type byte followed by the filtered
// row, size + 1 bytes, valid until the next FilterRow. Five row buffers are
// allocated once; only the filters in the set are computed.
class PngRowFilter {
 public:
  // `filter_offset`: bytes per complete pixel, at least 1. None is always in the set.
  PngRowFilter(size_t row_size, size_t filter_offset, PngRowFilterSet filters);

  uint8_t* RawRow() { return raw_ + 1; }
  const uint8_t* FilterRow();
  // The type FilterRow chose last.
  PngFilterType LastType() const { return last_type_; }

 private:
  size_t row_size_;
  size_t offset_;
  PngRowFilterSet filters_;
  PngFilterType last_type_ = kPngFilterNone;
  // Each buffer holds the type byte, then the row. The raw rows double as
  // the None output; raw_ and previous_ trade places after every row.
  std::vector<uint8_t> raw_a_, raw_b_;
  std::vector<uint8_t> out_[kPngFilterCount];
  uint8_t* raw_;
  uint8_t* previous_;
};

}  // namespace glim
