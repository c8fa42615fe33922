/*
 * Compresses a frame's pixels into LZW codes of growing size. EncodePixels lengthens the current
 * prefix while the string table knows the result; otherwise it sends the prefix and records the
 * new string. Each clear code resets table, memo and code counter together, as the decoder does.
 */
#include "gif/lzw_encoder.h"

#include <memory>

namespace glim {

void TLZWEncoder::EmitCode(int code) {
  // With a limit of 511, assigning code 511 makes next_free_code_ 512; the next code still goes
  // out in 9 bits, the one after in 10.
  PackCode(code);
  // The code just written used the size in force before this check.
  if (next_free_code_ > code_limit_ || clear_pending_) {
    if (clear_pending_) {
      code_size_ = initial_code_size_;
      code_limit_ = (1 << initial_code_size_) - 1;
      clear_pending_ = false;
    } else {
      ++code_size_;
      // At 12 bits the limit can no longer be passed: 4095 is never assigned.
      code_limit_ = code_size_ == kMaxCodeSize ? kMaxCode + 1 : (1 << code_size_) - 1;
    }
  }
}

void TLZWEncoder::EmitClear() {
  clear_pending_ = true;
  // The clear code itself is packed at the old size; EmitCode then returns to the initial one.
  EmitCode(clear_code_);
  table_->Reset();
  memo_.fill(0xFFFFFFFF);
  next_free_code_ = clear_code_ + 2;
}

void TLZWEncoder::EncodePixels() {
  auto table = std::make_unique<THashTable>();
  table_ = table.get();
  struct TableRelease {
    THashTable*& table;
    ~TableRelease() { table = nullptr; }
  } release{table_};

  EmitClear();
  // The loop walks the pixels itself; every pixel is still checked first.
  const uint8_t* pixel = RemainingPixels();
  const uint8_t* const end = pixel + PixelsLeft();
  TakeAllPixels();
  const int colors = color_count_;
  if (*pixel >= colors) ThrowColorNotInTable();
  prefix_ = *pixel++;
  for (; pixel != end; ++pixel) {
    const int c = *pixel;
    if (c >= colors) ThrowColorNotInTable();
    const uint32_t key = (static_cast<uint32_t>(prefix_) << 8) | static_cast<uint32_t>(c);
    const uint32_t memo = memo_[prefix_];
    if ((memo >> 12) == static_cast<uint32_t>(c)) {
      prefix_ = static_cast<int>(memo & 0xFFF);
      continue;
    }
    int slot;
    const int code = table_->FindOrSlot(key, &slot);
    if (code >= 0) {
      memo_[prefix_] = (static_cast<uint32_t>(c) << 12) | static_cast<uint32_t>(code);
      prefix_ = code;
      continue;
    }
    EmitCode(prefix_);
    if (next_free_code_ < kMaxCode) {
      memo_[prefix_] = (static_cast<uint32_t>(c) << 12) | static_cast<uint32_t>(next_free_code_);
      // The slot found above is still free, because EmitCode does not touch the table.
      table_->Store(slot, key, next_free_code_);
      ++next_free_code_;
      prefix_ = c;
    } else {
      // The pixel survives the clear as the new prefix; its pair is not stored.
      prefix_ = c;
      EmitClear();
    }
  }
  EmitCode(prefix_);
}

}  // namespace glim
