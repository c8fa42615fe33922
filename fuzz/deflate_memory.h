#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdlib>

namespace glim::fuzz {

// The PNG writer allocates a libdeflate compressor (a few hundred KiB) for
// every image and frees it after. Under ASan every allocation that large is
// a fresh mapping: mapping it, faulting its pages in and unmapping it cost
// more than compressing one of a fuzzer's small images. The compressor's
// memory is libdeflate's own, never seen by glim's code, so the targets keep
// the last freed blocks for the next compressor.
class DeflateMemory {
 public:
  static void Install() { libdeflate_set_memory_allocator(Allocate, Free); }
  // Installs it on a target's first input.
  static void InstallOnce() {
    static const bool installed = (Install(), true);
    (void)installed;
  }

 private:
  static constexpr int kKept = 4;  // more than one compressor is never alive at once
  struct Block {
    void* Memory = nullptr;
    size_t Size = 0;
  };
  static Block* Kept() {
    static Block kept[kKept];
    return kept;
  }
  static void* Allocate(size_t size) {
    for (int i = 0; i < kKept; ++i) {
      Block& b = Kept()[i];
      if (b.Memory != nullptr && b.Size == size) {
        void* memory = b.Memory;
        b.Memory = nullptr;
        return memory;
      }
    }
    // The size sits in front of the block, for Free to keep it by size.
    auto* memory = static_cast<size_t*>(std::malloc(size + alignof(std::max_align_t)));
    if (memory == nullptr) return nullptr;
    *memory = size;
    return reinterpret_cast<char*>(memory) + alignof(std::max_align_t);
  }
  static void Free(void* memory) {
    if (memory == nullptr) return;
    auto* start = reinterpret_cast<size_t*>(static_cast<char*>(memory) - alignof(std::max_align_t));
    for (int i = 0; i < kKept; ++i) {
      Block& b = Kept()[i];
      if (b.Memory == nullptr) {
        b = Block{memory, *start};
        return;
      }
    }
    std::free(start);
  }
};

}  // namespace glim::fuzz
