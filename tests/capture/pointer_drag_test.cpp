/*
 * Checks with one table how a press point and a release point become a click or a drag, the
 * rectangle between them and its size text.
 */
#include "capture/pointer_drag.h"

#include <gtest/gtest.h>

#include <limits>

namespace glim {
namespace {

struct DragCase {
  const char* name;
  CursorPoint down;
  CursorPoint up;
  bool click;
  ScreenBox box;
  const char* size;
};

// Up to 3 pixels on both axes is a click; 4 on either one is a drag. Both end pixels belong to the
// box, so 200 to 519 has its right edge at 520 and is 320 wide, whichever way the mouse went.
TEST(PointerDrag, ClicksDragsAndTheirRectangles) {
  // One past this value does not fit, so the box's edge stays at kMax and the width is 10 rather
  // than 11.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const DragCase cases[] = {
      {"StillIsAClick", {10, 10}, {10, 10}, true, {10, 10, 11, 11}, "1 x 1"},
      {"ThreePixelsEachWayIsAClick", {10, 10}, {13, 7}, true, {10, 7, 14, 11}, "4 x 4"},
      {"FourAcrossIsADrag", {10, 10}, {14, 10}, false, {10, 10, 15, 11}, "5 x 1"},
      {"FourUpIsADrag", {10, 10}, {10, 6}, false, {10, 6, 11, 11}, "1 x 5"},
      {"DownRight", {200, 150}, {519, 389}, false, {200, 150, 520, 390}, "320 x 240"},
      {"UpLeft", {519, 389}, {200, 150}, false, {200, 150, 520, 390}, "320 x 240"},
      {"UpRight", {200, 389}, {519, 150}, false, {200, 150, 520, 390}, "320 x 240"},
      {"NegativeMonitor", {-640, -100}, {-1, 379}, false, {-640, -100, 0, 380}, "640 x 480"},
      {"AtTheLimit", {kMax - 10, 0}, {kMax, 20}, false, {kMax - 10, 0, kMax, 21}, "10 x 21"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsClick(c.down, c.up), c.click) << c.name;
    const ScreenBox box = DragBox(c.down, c.up);
    EXPECT_EQ(box, c.box) << c.name;
    EXPECT_EQ(DragSizeText(box), c.size) << c.name;
  }
}

}  // namespace
}  // namespace glim
