/*
 * Checks the allocator for pixel blocks: from kLargePixelBlock bytes up, a block is aligned to
 * that size and reported once to the advice hook, while smaller blocks are not reported. The hook
 * is process-wide, so the test installs its recorder first and removes it at the end.
 */
#include "core/pixel_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace glim {
namespace {

std::vector<std::pair<void*, size_t>> g_advised;
void RecordAdvice(void* block, size_t size) { g_advised.emplace_back(block, size); }

TEST(PixelMemory, LargeBlocksAreAlignedRoundedAndAdvised) {
  g_advised.clear();
  SetLargeBlockAdvice(&RecordAdvice);
  struct Case {
    size_t size;
    bool large;
    size_t advised;
  } cases[] = {
      {1, false, 0},
      {kLargePixelBlock - 1, false, 0},
      {kLargePixelBlock, true, kLargePixelBlock},
      {1920 * 1080 * 3, true, 3 * kLargePixelBlock},  // 6,220,800 bytes
  };
  // The advised size is rounded up to whole large blocks, so 6,220,800 bytes are reported as
  // three.
  for (const auto& c : cases) {
    g_advised.clear();
    void* block = AllocatePixelMemory(c.size);
    static_cast<uint8_t*>(block)[c.size - 1] = 1;  // the whole size is usable
    if (c.large) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePixelBlock, 0u) << c.size;
      ASSERT_EQ(g_advised.size(), 1u) << c.size;
      EXPECT_EQ(g_advised[0].first, block);
      EXPECT_EQ(g_advised[0].second, c.advised) << c.size;
    } else {
      EXPECT_TRUE(g_advised.empty()) << c.size;
    }
    FreePixelMemory(block);
  }
  SetLargeBlockAdvice(nullptr);
}

TEST(PixelMemory, ImpossibleSizeThrows) {
  PixelAllocator<uint32_t> allocator;
  // At 4 bytes an element this count no longer fits in size_t, so the multiplication must be
  // checked before memory is requested.
  EXPECT_THROW(allocator.allocate(static_cast<size_t>(-1) / 2), std::bad_alloc);
}

}  // namespace
}  // namespace glim
