#pragma once

#include <array>
#include <cstdint>

#include "gif/gif_encoder.h"

namespace glim {

// The LZW string table: open addressing over a prime number of 32-bit slots.
// A used slot holds key * 4096 + code, the key (prefix code * 256 + pixel,
// below 2^20) in the top 20 bits; an empty slot has all bits set.
class THashTable {
 public:
  static constexpr int kSlots = 8009;  // prime, about twice the 4095 codes

  THashTable() { Reset(); }

  // The code stored for `key`, or -1.
  int Find(uint32_t key) const {
    int h = HomeSlot(key);
    const int d = Displacement(h);
    for (;;) {
      const uint32_t slot = slots_[h];
      if ((slot >> 12) == key) return static_cast<int>(slot & 0xFFF);
      if ((slot >> 12) == kEmptyKey) return -1;
      h = NextSlot(h, d);
    }
  }
  // Stores a pair whose key is not present.
  void Add(uint32_t key, int code) {
    int h = HomeSlot(key);
    const int d = Displacement(h);
    while ((slots_[h] >> 12) != kEmptyKey) h = NextSlot(h, d);
    slots_[h] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF);
  }
  void Reset() { slots_.fill(0xFFFFFFFF); }

  // Find and Add in one probe sequence: the code for `key`, or -1 with
  // `*slot` set to the empty slot where Add would store it.
  int FindOrSlot(uint32_t key, int* slot) const {
    int h = HomeSlot(key);
    const int d = Displacement(h);
    for (;;) {
      const uint32_t entry = slots_[h];
      if ((entry >> 12) == key) return static_cast<int>(entry & 0xFFF);
      if ((entry >> 12) == kEmptyKey) {
        *slot = h;
        return -1;
      }
      h = NextSlot(h, d);
    }
  }
  void Store(int slot, uint32_t key, int code) {
    slots_[slot] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF);
  }

  static int HomeSlot(uint32_t key) { return static_cast<int>((key ^ (key >> 4)) % kSlots); }

 private:
  static constexpr uint32_t kEmptyKey = 0xFFFFF;  // top 20 bits all ones

  // The step is taken from the home slot and kept, so a probe sequence
  // (h0, 2*h0, 3*h0, ... mod a prime) visits every slot and always ends. A
  // step recomputed from each slot would double h instead, visiting only
  // half the slots, fewer than the 4089 pairs a 2-bit frame can hold.
  static int Displacement(int home) { return home == 0 ? 1 : kSlots - home; }
  static int NextSlot(int h, int d) {
    h -= d;
    return h < 0 ? h + kSlots : h;
  }

  std::array<uint32_t, kSlots> slots_;
};

// Compresses a frame by the LZW algorithm of the GIF89a specification, with
// the code size growing to 12 bits and a clear code once code 4094 is used.
class TLZWEncoder final : public TGIFEncoder {
 protected:
  void EmitCode(int code) override;
  void EmitClear() override;
  void EncodePixels() override;

 private:
  THashTable* table_ = nullptr;  // lives for one EncodePixels call
  // For each prefix code, the last pixel looked up after it and the code of
  // that pair (pixel * 4096 + code; all ones when none). A cache in front
  // of the string table: it holds only pairs that the table holds and is
  // emptied with it, so the codes are the same; it saves the hash probe for
  // most pixels of a screen, where runs repeat.
  std::array<uint32_t, 4096> memo_;
  int prefix_ = 0;
  int next_free_code_ = 0;
};

}  // namespace glim
