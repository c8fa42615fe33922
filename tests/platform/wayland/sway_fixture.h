#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/wayland/wayland_desktop.h"
#include "tests/platform/wayland/sway_server.h"
#include "tests/platform/wayland/test_pattern.h"
#include "tests/platform/wayland/test_window_process.h"
#include "tests/support/required.h"

namespace glim::test {

// Tests on the shared headless sway (one 1920x1080 output): the backend under
// test, connected, and a test window to show.
class SharedSwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    sway_ = SharedSway(&problem);
    if (!sway_) {
      if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
      FAIL() << "cannot start sway: " << problem;
    }
    desktop_ = std::make_unique<WaylandDesktop>(sway_->WaylandSocket());
    ASSERT_TRUE(desktop_->ConnectDisplay(&problem)) << problem;
  }

  // Shows a window painted with `seed`'s pattern, covering the whole output.
  void ShowWindow(int seed) {
    ASSERT_TRUE(window_.Start(sway_->WaylandSocket(), "glim test " + std::to_string(seed), seed));
    ASSERT_TRUE(window_.WaitShown(1920, 1080)) << "the test window was not shown full size";
  }

  SwayServer* sway_ = nullptr;
  std::unique_ptr<WaylandDesktop> desktop_;
  TestWindowProcess window_;
};

// How many pixels of `image`'s block (x, y, width, height) differ from what
// `expected(screen_x, screen_y)` says, the image's (0, 0) being the screen's
// (left, top); the first difference is described in `first`.
template <typename Expected>
int64_t CountDifferences(const CaptureBitmap& image, int left, int top, int x, int y, int width,
                         int height, Expected expected, std::string* first) {
  int64_t differ = 0;
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      const RgbColor got = image.PixelAt(i, j);
      const PatternColor want = expected(left + i, top + j);
      if (got.Red == want.Red && got.Green == want.Green && got.Blue == want.Blue) continue;
      if (differ++ == 0) {
        *first = "at image (" + std::to_string(i) + "," + std::to_string(j) + "): got (" +
                 std::to_string(got.Red) + "," + std::to_string(got.Green) + "," +
                 std::to_string(got.Blue) + "), want (" + std::to_string(want.Red) + "," +
                 std::to_string(want.Green) + "," + std::to_string(want.Blue) + ")";
      }
    }
  }
  return differ;
}

}  // namespace glim::test
