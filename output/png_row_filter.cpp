#include "output/png_row_filter.h"

#include <cstdlib>
#include <utility>

namespace glim {

namespace {

// The loops below read `raw` and `up` and write `out`, which never overlap;
// written without branches on the data so that the compiler vectorizes them.

void FilterSub(const uint8_t* __restrict raw, uint8_t* __restrict out, size_t n, size_t bpp) {
  for (size_t i = 0; i < bpp && i < n; ++i) out[i] = raw[i];
  for (size_t i = bpp; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] - raw[i - bpp]);
}

void FilterUp(const uint8_t* __restrict raw, const uint8_t* __restrict up, uint8_t* __restrict out,
              size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] - up[i]);
}

void FilterAverage(const uint8_t* __restrict raw, const uint8_t* __restrict up,
                   uint8_t* __restrict out, size_t n, size_t bpp) {
  for (size_t i = 0; i < bpp && i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] - (up[i] >> 1));
  for (size_t i = bpp; i < n; ++i) {
    out[i] = static_cast<uint8_t>(raw[i] - ((raw[i - bpp] + up[i]) >> 1));
  }
}

// Predictor of PNG spec 9.4: p = a + b - c; the nearest of a, b, c to p, ties
// in the order a (left), b (up), c (upper left). The distances fit 16 bits,
// which lets the vectorized loop work on eight bytes per lane group.
inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int16_t pa = static_cast<int16_t>(std::abs(static_cast<int16_t>(b - c)));
  const int16_t pb = static_cast<int16_t>(std::abs(static_cast<int16_t>(a - c)));
  const int16_t pc = static_cast<int16_t>(std::abs(static_cast<int16_t>(a + b - 2 * c)));
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

void FilterPaeth(const uint8_t* __restrict raw, const uint8_t* __restrict up,
                 uint8_t* __restrict out, size_t n, size_t bpp) {
  // Before the row's start left and upper left are 0, so the predictor is up.
  for (size_t i = 0; i < bpp && i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] - up[i]);
  for (size_t i = bpp; i < n; ++i) {
    out[i] = static_cast<uint8_t>(raw[i] - Paeth(raw[i - bpp], up[i], up[i - bpp]));
  }
}

}  // namespace

size_t PngRunScore(const uint8_t* bytes, size_t size) {
  // Counted in 16-bit parts, which the vectorized loop adds up far faster
  // than 64-bit ones; a part covers at most 65535 positions.
  constexpr size_t kPart = 65535;
  size_t score = 0;
  for (size_t start = 4; start < size; start += kPart) {
    const size_t end = size - start > kPart ? start + kPart : size;
    uint16_t part = 0;
    for (size_t k = start; k < end; ++k) {
      part = static_cast<uint16_t>(
          part + ((bytes[k] == bytes[k - 1]) & (bytes[k - 1] == bytes[k - 2]) &
                  (bytes[k - 2] == bytes[k - 3]) & (bytes[k - 3] == bytes[k - 4])));
    }
    score += part;
  }
  return score;
}

PngRowFilter::PngRowFilter(size_t row_size, size_t filter_offset, PngRowFilterSet filters)
    : row_size_(row_size),
      offset_(filter_offset < 1 ? 1 : filter_offset),
      filters_(static_cast<PngRowFilterSet>(filters | PngFilterBit(kPngFilterNone))),
      raw_a_(row_size + 1, 0),
      raw_b_(row_size + 1, 0) {
  for (int type = kPngFilterSub; type < kPngFilterCount; ++type) {
    if (filters_ & (1u << type)) {
      out_[type].assign(row_size + 1, 0);
      out_[type][0] = static_cast<uint8_t>(type);
    }
  }
  raw_ = raw_a_.data();
  previous_ = raw_b_.data();  // the row above the first: all zero
}

const uint8_t* PngRowFilter::FilterRow() {
  const uint8_t* raw = raw_ + 1;
  const uint8_t* up = previous_ + 1;
  const size_t n = row_size_;
  PngFilterType best = kPngFilterNone;
  if (filters_ != PngFilterBit(kPngFilterNone)) {
    size_t best_score = PngRunScore(raw, n);
    for (int type = kPngFilterSub; type < kPngFilterCount; ++type) {
      if (!(filters_ & (1u << type))) continue;
      uint8_t* out = out_[type].data() + 1;
      switch (type) {
        case kPngFilterSub:
          FilterSub(raw, out, n, offset_);
          break;
        case kPngFilterUp:
          FilterUp(raw, up, out, n);
          break;
        case kPngFilterAverage:
          FilterAverage(raw, up, out, n, offset_);
          break;
        default:
          FilterPaeth(raw, up, out, n, offset_);
          break;
      }
      const size_t score = PngRunScore(out, n);
      if (score > best_score) {  // ties keep the lower type
        best_score = score;
        best = static_cast<PngFilterType>(type);
      }
    }
  }
  last_type_ = best;
  // The raw row becomes the row above the next one.
  std::swap(raw_, previous_);
  return best == kPngFilterNone ? previous_ : out_[best].data();
}

}  // namespace glim
