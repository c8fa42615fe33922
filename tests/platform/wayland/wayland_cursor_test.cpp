// The cursor on headless sway, drawn by the compositor into the copy. Before
// a pointer device exists there is no cursor at all; once one does, the
// cursor shows at the pointer. (A headless output draws its cursor in
// software, into every frame, so a copy without the cursor cannot be told
// apart from one with it there.)
#include <gtest/gtest.h>

#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/required.h"

namespace glim::test {
namespace {

constexpr int kLeft = 440, kTop = 340, kSize = 120;
constexpr int kPointerX = 500, kPointerY = 400;

CaptureBitmap CopyBlock(WaylandDesktop& desktop, bool with_cursor) {
  CaptureBitmap image;
  image.Reset(kSize, kSize, 24);
  EXPECT_TRUE(desktop.CopyScreen(kLeft, kTop, image, with_cursor));
  return image;
}

TEST(WaylandCursorTest, DrawnAtThePointerOnceAPointerExists) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(1, "output HEADLESS-1 resolution 1920x1080 position 0 0", &problem))
      << problem;
  WaylandDesktop desktop(sway.WaylandSocket());
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;

  const CaptureBitmap bare = CopyBlock(desktop, false);
  // Asked for, but there is no pointer: nothing is drawn.
  ASSERT_TRUE(sway.Command("seat seat0 cursor set " + std::to_string(kPointerX) + " " +
                           std::to_string(kPointerY)));
  const CaptureBitmap no_pointer = CopyBlock(desktop, true);
  std::string first;
  EXPECT_EQ(CountDifferences(
                no_pointer, 0, 0, 0, 0, kSize, kSize,
                [&bare](int x, int y) {
                  const RgbColor c = bare.PixelAt(x, y);
                  return PatternColor{c.Red, c.Green, c.Blue};
                },
                &first),
            0)
      << first;

  TestWindowProcess pointer;
  ASSERT_TRUE(pointer.StartPointer(sway.WaylandSocket(), kPointerX, kPointerY, 1920, 1080));
  ASSERT_TRUE(pointer.WaitLine("moved"));
  ASSERT_TRUE(sway.Command("seat seat0 cursor set " + std::to_string(kPointerX) + " " +
                           std::to_string(kPointerY)));
  const CaptureBitmap with_cursor = CopyBlock(desktop, true);
  // The cursor covers a small block at the pointer's hot spot, reaching
  // right of and below it, and nothing farther away.
  int changed = 0, far = 0, right_below = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const RgbColor a = bare.PixelAt(x, y), b = with_cursor.PixelAt(x, y);
      if (a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue) continue;
      ++changed;
      const int dx = kLeft + x - kPointerX, dy = kTop + y - kPointerY;
      if (dx < -8 || dy < -8 || dx > 48 || dy > 48) ++far;
      if (dx >= 0 && dy >= 0) ++right_below;
    }
  }
  EXPECT_GT(changed, 20) << "no cursor drawn";
  EXPECT_GT(right_below, 10);
  EXPECT_EQ(far, 0) << "changes away from the pointer";
}

}  // namespace
}  // namespace glim::test
