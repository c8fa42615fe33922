#pragma once

#include <cstddef>
#include <new>

namespace glim {

// Pixel blocks of 2 MiB and more are aligned to 2 MiB and handed to an advice
// hook, through which a platform can ask for huge pages: a screen-sized block
// then costs a few page faults instead of thousands.
inline constexpr size_t kLargePixelBlock = size_t{2} << 20;

using LargeBlockAdvice = void (*)(void* block, size_t size);
void SetLargeBlockAdvice(LargeBlockAdvice advice);

void* AllocatePixelMemory(size_t size);  // throws std::bad_alloc
void FreePixelMemory(void* block) noexcept;

template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocatePixelMemory(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { FreePixelMemory(p); }
  template <typename U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const PixelAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace glim
