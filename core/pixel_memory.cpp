#include "core/pixel_memory.h"

#include <cstdlib>

namespace glim {

namespace {

LargeBlockAdvice g_advice = nullptr;

}  // namespace

void SetLargeBlockAdvice(LargeBlockAdvice advice) { g_advice = advice; }

void* AllocatePixelMemory(size_t size) {
  void* block = nullptr;
  if (size >= kLargePixelBlock) {
    const size_t rounded = (size + kLargePixelBlock - 1) / kLargePixelBlock * kLargePixelBlock;
    block = std::aligned_alloc(kLargePixelBlock, rounded);
    if (block != nullptr && g_advice != nullptr) g_advice(block, rounded);
  } else {
    block = std::malloc(size == 0 ? 1 : size);
  }
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreePixelMemory(void* block) noexcept { std::free(block); }

}  // namespace glim
