#pragma once

#include <cstddef>
#include <cstdint>

namespace glim::fuzz {

// Hands out the fuzzer's bytes one at a time; zeros once they run out, so
// every input, however short, describes a complete case.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A value in 0..count-1 from the next byte.
  int Pick(int count) { return Next() % count; }
  size_t Remaining() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace glim::fuzz
