#pragma once

#include <cstdlib>
#include <memory>

namespace glim {

// XCB hands out replies and events allocated with malloc; the caller frees them.
struct FreeWithFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeWithFree>;

}  // namespace glim
