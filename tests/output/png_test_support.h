#pragma once

// PNG helpers for the PNG tests: a chunk splitter and a reference of the row
// filter heuristic written straight from its description, slow and plain.

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "tests/output/writer_fixtures.h"

namespace glim {
namespace testing_writers {

struct PngChunk {
  std::string type;
  ByteBuffer data;
  bool crc_ok = false;
  size_t total_size = 0;  // length + type + data + CRC
};

inline const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The chunks after the signature; `ok` false on a bad signature or a short chunk.
inline std::vector<PngChunk> SplitPng(const ByteBuffer& file, bool* ok) {
  std::vector<PngChunk> chunks;
  *ok = file.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, file.begin());
  size_t at = 8;
  while (*ok && at < file.size()) {
    if (at + 12 > file.size()) {
      *ok = false;
      break;
    }
    const uint32_t length = U32BeAt(file, at);
    if (at + 12 + length > file.size()) {
      *ok = false;
      break;
    }
    PngChunk c;
    c.type.assign(file.begin() + at + 4, file.begin() + at + 8);
    c.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
    uLong crc = crc32(0L, file.data() + at + 4, 4 + length);
    c.crc_ok = crc == U32BeAt(file, at + 8 + length);
    c.total_size = 12 + length;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

inline int RefPaeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// The value filter `type` predicts from the left, upper and upper-left bytes.
inline int RefPredictor(int type, int left, int up, int upper_left) {
  switch (type) {
    case 1:
      return left;
    case 2:
      return up;
    case 3:
      return (left + up) / 2;
    case 4:
      return RefPaeth(left, up, upper_left);
    default:
      return 0;
  }
}

// Filters `raw` with `type` against `previous`, as the PNG standard defines it.
inline ByteBuffer RefFilter(int type, const ByteBuffer& raw, const ByteBuffer& previous,
                            size_t bpp) {
  ByteBuffer out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const int left = i >= bpp ? raw[i - bpp] : 0;
    const int up = previous[i];
    const int upper_left = i >= bpp ? previous[i - bpp] : 0;
    const int predictor = RefPredictor(type, left, up, upper_left);
    out[i] = static_cast<uint8_t>(raw[i] - predictor);
  }
  return out;
}

// Undoes a filter, given the previous reconstructed row.
inline ByteBuffer RefUnfilter(int type, const ByteBuffer& filtered, const ByteBuffer& previous,
                              size_t bpp) {
  ByteBuffer raw(filtered.size());
  for (size_t i = 0; i < filtered.size(); ++i) {
    const int left = i >= bpp ? raw[i - bpp] : 0;
    const int up = previous[i];
    const int upper_left = i >= bpp ? previous[i - bpp] : 0;
    const int predictor = RefPredictor(type, left, up, upper_left);
    raw[i] = static_cast<uint8_t>(filtered[i] + predictor);
  }
  return raw;
}

// Positions k from 4 to size - 1 whose five bytes k - 4 .. k are all equal.
inline size_t RefScore(const ByteBuffer& f) {
  size_t score = 0;
  for (size_t k = 4; k < f.size(); ++k) {
    bool equal = true;
    for (size_t j = k - 4; j < k; ++j) equal = equal && f[j] == f[k];
    if (equal) ++score;
  }
  return score;
}

// The heuristic's choice: scored in type order, a later type must score more.
inline int RefChoose(const ByteBuffer& raw, const ByteBuffer& previous, size_t bpp,
                     unsigned filter_set) {
  filter_set |= 1;
  if (filter_set == 1) return 0;
  int best = 0;
  size_t best_score = RefScore(raw);  // None
  for (int type = 1; type <= 4; ++type) {
    if (!(filter_set & (1u << type))) continue;
    const size_t score = RefScore(RefFilter(type, raw, previous, bpp));
    if (score > best_score) {
      best = type;
      best_score = score;
    }
  }
  return best;
}

}  // namespace testing_writers
}  // namespace glim
