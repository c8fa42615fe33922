#include "platform/wayland/wayland_shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glim {

bool ShmBuffer::Create(wl_shm* shm, uint32_t format, int32_t width, int32_t height, int32_t stride,
                       std::string* problem) {
  Release();
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (!shm || width <= 0 || height <= 0 || stride <= 0 || size > INT32_MAX) {
    *problem = "the compositor asked for an unusable screen buffer";
    return false;
  }
  // A memfd has no name in any folder, so nothing is left behind on a crash.
  const int fd = memfd_create("glim-screen", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    *problem = std::string("cannot make shared memory for the screen: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    *problem = std::string("cannot map shared memory for the screen: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  // The buffer keeps the pool's memory; the pool and our descriptor can go.
  wl_shm_pool_destroy(pool);
  close(fd);
  memory_ = memory;
  size_ = size;
  stride_ = stride;
  return true;
}

void ShmBuffer::Release() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (memory_) munmap(memory_, size_);
  buffer_ = nullptr;
  memory_ = nullptr;
  size_ = 0;
}

}  // namespace glim
