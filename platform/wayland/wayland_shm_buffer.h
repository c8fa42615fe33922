#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace glim {

// A wl_buffer in memory shared with the compositor (an anonymous memfd), for
// the compositor to copy a screen frame into, or for glim to draw into.
class ShmBuffer {
 public:
  ShmBuffer() = default;
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;
  ~ShmBuffer() { Release(); }

  // A buffer of `height` rows of `stride` bytes in `format`. False with
  // `problem` when the memory cannot be had.
  bool Create(wl_shm* shm, uint32_t format, int32_t width, int32_t height, int32_t stride,
              std::string* problem);
  void Release();

  wl_buffer* Handle() const { return buffer_; }
  const uint8_t* Row(int32_t y) const {
    return static_cast<const uint8_t*>(memory_) + static_cast<size_t>(y) * stride_;
  }
  // The same for a buffer glim draws into itself.
  uint8_t* MutableRow(int32_t y) {
    return static_cast<uint8_t*>(memory_) + static_cast<size_t>(y) * stride_;
  }

 private:
  wl_buffer* buffer_ = nullptr;
  void* memory_ = nullptr;
  size_t size_ = 0;
  int32_t stride_ = 0;
};

}  // namespace glim
