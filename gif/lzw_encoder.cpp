#include "gif/lzw_encoder.h"

#include <memory>

namespace glim {

void TLZWEncoder::EmitCode(int code) {
  PackCode(code);
  // The code just written used the size in force before this check.
  if (NextFreeCode > CodeLimit || ClearPending) {
    if (ClearPending) {
      CodeSize = InitialCodeSize;
      CodeLimit = (1 << InitialCodeSize) - 1;
      ClearPending = false;
    } else {
      ++CodeSize;
      // At 12 bits the limit can no longer be passed: 4095 is never assigned.
      CodeLimit = CodeSize == kMaxCodeSize ? kMaxCode + 1 : (1 << CodeSize) - 1;
    }
  }
}

void TLZWEncoder::EmitClear() {
  ClearPending = true;
  EmitCode(ClearCode);
  Table->Reset();
  Memo.fill(0xFFFFFFFF);
  NextFreeCode = ClearCode + 2;
}

void TLZWEncoder::EncodePixels() {
  auto table = std::make_unique<THashTable>();
  Table = table.get();
  struct TableRelease {
    THashTable*& table;
    ~TableRelease() { table = nullptr; }
  } release{Table};

  EmitClear();
  // The loop walks the pixels itself; every pixel is still checked first.
  const uint8_t* pixel = RemainingPixels();
  const uint8_t* const end = pixel + PixelsLeft();
  TakeAllPixels();
  const int colors = ColorCount;
  if (*pixel >= colors) ThrowColorNotInTable();
  Prefix = *pixel++;
  for (; pixel != end; ++pixel) {
    const int c = *pixel;
    if (c >= colors) ThrowColorNotInTable();
    const uint32_t key = (static_cast<uint32_t>(Prefix) << 8) | static_cast<uint32_t>(c);
    const uint32_t memo = Memo[Prefix];
    if ((memo >> 12) == static_cast<uint32_t>(c)) {
      Prefix = static_cast<int>(memo & 0xFFF);
      continue;
    }
    int slot;
    const int code = Table->FindOrSlot(key, &slot);
    if (code >= 0) {
      Memo[Prefix] = (static_cast<uint32_t>(c) << 12) | static_cast<uint32_t>(code);
      Prefix = code;
      continue;
    }
    EmitCode(Prefix);
    if (NextFreeCode < kMaxCode) {
      Memo[Prefix] = (static_cast<uint32_t>(c) << 12) | static_cast<uint32_t>(NextFreeCode);
      Table->Store(slot, key, NextFreeCode);
      ++NextFreeCode;
      Prefix = c;
    } else {
      Prefix = c;
      EmitClear();
    }
  }
  EmitCode(Prefix);
}

}  // namespace glim
