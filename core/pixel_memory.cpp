#include "core/pixel_memory.h"

#include <cstdint>
#include <cstdlib>

namespace glim {

namespace {

LargeBlockAdvice g_advice = nullptr;

// Room in front of every block for the pointer malloc gave, so that blocks of
// any alignment are freed the same way (std::aligned_alloc is not everywhere).
constexpr size_t kHeader = sizeof(void*);

}  // namespace

void SetLargeBlockAdvice(LargeBlockAdvice advice) { g_advice = advice; }

void* AllocatePixelMemory(size_t size) {
  const bool large = size >= kLargePixelBlock;
  const size_t alignment = large ? kLargePixelBlock : alignof(std::max_align_t);
  if (size > SIZE_MAX - 2 * kLargePixelBlock - kHeader) throw std::bad_alloc();
  const size_t rounded = large ? (size + kLargePixelBlock - 1) / kLargePixelBlock * kLargePixelBlock
                               : (size == 0 ? 1 : size);
  void* raw = std::malloc(rounded + alignment + kHeader);
  if (raw == nullptr) throw std::bad_alloc();
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + kHeader;
  void* block = reinterpret_cast<void*>((first + alignment - 1) & ~uintptr_t{alignment - 1});
  static_cast<void**>(block)[-1] = raw;
  if (large && g_advice != nullptr) g_advice(block, rounded);
  return block;
}

void FreePixelMemory(void* block) noexcept {
  if (block != nullptr) std::free(static_cast<void**>(block)[-1]);
}

}  // namespace glim
