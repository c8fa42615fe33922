/*
 * Checks how a block placed on a screen is cut to the part that can be seen, with the screen given
 * first as a size that starts at (0, 0) and then as a box with a corner of its own. Each table row
 * goes through FindOnScreenPart, and ExpectPart compares the result. Blocks near the int32 limits
 * make sure that the sums and differences of the edges do not wrap.
 */
#include "core/on_screen_part.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace glim {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct Case {
  const char* name;
  int32_t left, top, width, height;  // the block
  int64_t screen_width, screen_height;
  // A want of {} stands for a block of which nothing is visible.
  OnScreenPart want;  // ScreenLeft, ScreenTop, ImageLeft, ImageTop, Width, Height
};

// For an empty part only Empty() is checked, so the position and size left in it are free to be
// anything.
void ExpectPart(const OnScreenPart& got, const OnScreenPart& want, const char* name) {
  EXPECT_EQ(got.Empty(), want.Width == 0) << name;
  if (want.Width == 0) return;
  EXPECT_EQ(got.ScreenLeft, want.ScreenLeft) << name;
  EXPECT_EQ(got.ScreenTop, want.ScreenTop) << name;
  EXPECT_EQ(got.ImageLeft, want.ImageLeft) << name;
  EXPECT_EQ(got.ImageTop, want.ImageTop) << name;
  EXPECT_EQ(got.Width, want.Width) << name;
  EXPECT_EQ(got.Height, want.Height) << name;
}

TEST(OnScreenPart, CutsTheBlockToTheScreen) {
  const Case cases[] = {
      {"inside", 10, 20, 30, 40, 100, 100, {10, 20, 0, 0, 30, 40}},
      {"whole screen", 0, 0, 100, 80, 100, 80, {0, 0, 0, 0, 100, 80}},
      {"over the top-left corner", -5, -7, 20, 30, 100, 100, {0, 0, 5, 7, 15, 23}},
      {"over the bottom-right corner", 90, 95, 20, 30, 100, 100, {90, 95, 0, 0, 10, 5}},
      {"larger than the screen", -1, -2, 103, 104, 100, 100, {0, 0, 1, 2, 100, 100}},
      {"touches the right edge only", 100, 0, 10, 10, 100, 100, {}},
      {"left of the screen", -10, 0, 10, 10, 100, 100, {}},
      {"below the screen", 0, 100, 10, 10, 100, 100, {}},
      {"no screen", 0, 0, 10, 10, 0, 0, {}},
      {"empty block", 5, 5, 0, 10, 100, 100, {}},
      // left + width leaves 32 bits: still cut at the screen, never wrapped.
      {"right end past int32", 50, 0, kMax, 1, 100, 100, {50, 0, 0, 0, 50, 1}},
      {"left end before int32", kMin, 0, kMax, 1, 100, 100, {}},
      {"far left, long block", kMin + 1, 3, kMax, 2, 100, 100, {}},
      {"far left, reaching in", -kMax, 0, kMax, 1, 100, 100, {}},
      {"far left, one column in", -kMax + 1, 0, kMax, 1, 100, 100, {0, 0, kMax - 1, 0, 1, 1}},
  };
  // A block's right end is exclusive. Starting at -kMax with width kMax it ends at 0 and shows
  // nothing; one column further right it ends at 1 and shows column 0 alone, which is kMax - 1
  // columns into the block.
  for (const Case& c : cases) {
    const OnScreenPart got =
        FindOnScreenPart(c.left, c.top, c.width, c.height, c.screen_width, c.screen_height);
    ExpectPart(got, c.want, c.name);
  }
}

// A virtual screen that starts left of and above (0, 0): the part keeps the
// box's own coordinates, negative ones included.
TEST(OnScreenPart, CutsTheBlockToABoxWithNegativeCorner) {
  // The third number is the right edge, not a width: the block at 790 that is 20 wide keeps 10
  // columns, up to 800.
  const ScreenBox box{-640, -100, 800, 600};
  struct BoxCase {
    const char* name;
    int32_t left, top, width, height;
    OnScreenPart want;
  } cases[] = {
      {"monitor left of the primary", -640, -100, 640, 480, {-640, -100, 0, 0, 640, 480}},
      {"over the top-left corner", -650, -110, 20, 30, {-640, -100, 10, 10, 10, 20}},
      {"across the primary's edge", -10, 0, 20, 5, {-10, 0, 0, 0, 20, 5}},
      {"past the right edge", 790, 0, 20, 5, {790, 0, 0, 0, 10, 5}},
      {"left of the box", -700, 0, 60, 5, {}},
      // The block's offset into itself leaves 32 bits only if computed there.
      {"far left, reaching in", kMin, 0, kMax, 1, {-640, 0, kMax - 639, 0, 639, 1}},
  };
  // In the last case the block ends at kMin + kMax = -1, so columns -640 to -2 remain, 639 of
  // them. The first lies -640 - kMin = kMax - 639 columns into the block.
  for (const BoxCase& c : cases) {
    const OnScreenPart got = FindOnScreenPart(c.left, c.top, c.width, c.height, box);
    ExpectPart(got, c.want, c.name);
  }
}

}  // namespace
}  // namespace glim
