// The Wayland backend against a real compositor (headless sway): the screen,
// its outputs and rectangles of it hold exactly what the test windows paint.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/required.h"

namespace glim::test {
namespace {

constexpr PatternColor kPrefill{7, 8, 9};

CaptureBitmap Prefilled(int width, int height) {
  CaptureBitmap image;
  image.Reset(width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.SetPixel(x, y, RgbColor{7, 8, 9});
  }
  return image;
}

PatternColor Prefill(int, int) { return kPrefill; }

using SwayDesktopTest = SharedSwayTest;

TEST_F(SwayDesktopTest, TheScreenIsTheOutput) {
  const ScreenSize size = desktop_->GetScreenSize();
  EXPECT_EQ(size.Width, 1920);
  EXPECT_EQ(size.Height, 1080);
  const auto monitors = desktop_->GetMonitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0], (ScreenBox{0, 0, 1920, 1080}));
  // No geometry source for panels yet: the work area is the whole screen.
  EXPECT_EQ(desktop_->GetWorkArea(), (ScreenBox{0, 0, 1920, 1080}));
  EXPECT_EQ(desktop_->GetDisplayBitsPerPixel(), 32);
  EXPECT_TRUE(desktop_->DisplayAvailable());
}

TEST_F(SwayDesktopTest, FullScreenHoldsWhatTheWindowPaints) {
  ShowWindow(1);
  CaptureBitmap image = Prefilled(1920, 1080);
  ASSERT_TRUE(desktop_->CopyScreen(0, 0, image, false));
  std::string first;
  EXPECT_EQ(
      CountDifferences(
          image, 0, 0, 0, 0, 1920, 1080, [](int x, int y) { return PatternAt(x, y, 1); }, &first),
      0)
      << first;
}

// Blocks on, across and off the screen's edges: the on-screen part holds the
// window's pixels, the rest of the image stays as it was.
TEST_F(SwayDesktopTest, RectanglesCopyOnlyTheirOnScreenPart) {
  ShowWindow(2);
  struct Case {
    int Left, Top, Width, Height;
  };
  const Case cases[] = {
      {0, 0, 1, 1},        {100, 50, 300, 200}, {1919, 1079, 1, 1}, {1800, 1000, 300, 200},
      {-50, -20, 100, 60}, {-10, 500, 1940, 3}, {2000, 0, 50, 50},  {0, -100, 1920, 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.Left) + "," + std::to_string(c.Top) + " " +
                 std::to_string(c.Width) + "x" + std::to_string(c.Height));
    CaptureBitmap image = Prefilled(c.Width, c.Height);
    ASSERT_TRUE(desktop_->CopyScreen(c.Left, c.Top, image, false));
    const auto expected = [](int x, int y) {
      if (x < 0 || y < 0 || x >= 1920 || y >= 1080) return kPrefill;
      return PatternAt(x, y, 2);
    };
    std::string first;
    EXPECT_EQ(CountDifferences(image, c.Left, c.Top, 0, 0, c.Width, c.Height, expected, &first), 0)
        << first;
  }
}

// The cursor is asked for one copy at a time; with no pointer device the
// compositor has no cursor to draw, so both copies are the window alone.
TEST_F(SwayDesktopTest, CursorRequestWithoutPointerDrawsNothing) {
  ShowWindow(3);
  CaptureBitmap image = Prefilled(400, 300);
  ASSERT_TRUE(desktop_->CopyScreen(700, 400, image, true));
  std::string first;
  EXPECT_EQ(
      CountDifferences(
          image, 700, 400, 0, 0, 400, 300, [](int x, int y) { return PatternAt(x, y, 3); }, &first),
      0)
      << first;
  EXPECT_FALSE(desktop_->GetCursorPosition().has_value());
}

TEST_F(SwayDesktopTest, NoWindowServicesWithoutAWindowList) {
  EXPECT_EQ(desktop_->FindWindowByTitle("glim test 1"), kNoWindow);
  EXPECT_FALSE(desktop_->GetWindowRect(kNoWindow).has_value());
}

// Two outputs of different sizes, the second lower and to the right: the
// screen is their bounding box, and what no output covers is left alone.
TEST(SwayTwoOutputsTest, ScreenIsTheBoundingBoxOfTheOutputs) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(2,
                         "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
                         "output HEADLESS-2 resolution 1280x720 position 1920 200",
                         &problem))
      << problem;
  TestWindowProcess first, second;
  ASSERT_TRUE(sway.Command("focus output HEADLESS-1"));
  ASSERT_TRUE(first.Start(sway.WaylandSocket(), "left", 4));
  ASSERT_TRUE(first.WaitShown(1920, 1080));
  ASSERT_TRUE(sway.Command("focus output HEADLESS-2"));
  ASSERT_TRUE(second.Start(sway.WaylandSocket(), "right", 5));
  ASSERT_TRUE(second.WaitShown(1280, 720));

  WaylandDesktop desktop(sway.WaylandSocket());
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(desktop.GetScreenSize().Width, 3200);
  EXPECT_EQ(desktop.GetScreenSize().Height, 1080);
  const auto monitors = desktop.GetMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], (ScreenBox{0, 0, 1920, 1080}));
  EXPECT_EQ(monitors[1], (ScreenBox{1920, 200, 3200, 920}));

  const auto expected = [](int x, int y) {
    if (x < 1920) return PatternAt(x, y, 4);
    if (y >= 200 && y < 920) return PatternAt(x - 1920, y - 200, 5);
    return kPrefill;
  };
  struct Case {
    int Left, Top, Width, Height;
  };
  const Case cases[] = {{0, 0, 3200, 1080}, {1800, 150, 300, 200}, {2500, 900, 200, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.Left) + "," + std::to_string(c.Top));
    CaptureBitmap image = Prefilled(c.Width, c.Height);
    ASSERT_TRUE(desktop.CopyScreen(c.Left, c.Top, image, false));
    std::string why;
    EXPECT_EQ(CountDifferences(image, c.Left, c.Top, 0, 0, c.Width, c.Height, expected, &why), 0)
        << why;
  }
}

// An output left of and above the first: the screen's (0, 0) is the layout's
// top-left corner, not the compositor's origin.
TEST(SwayTwoOutputsTest, OutputsAtNegativePositionsShiftTheScreen) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(2,
                         "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
                         "output HEADLESS-2 resolution 800x600 position -800 -300",
                         &problem))
      << problem;
  TestWindowProcess window;
  ASSERT_TRUE(sway.Command("focus output HEADLESS-2"));
  ASSERT_TRUE(window.Start(sway.WaylandSocket(), "upper left", 6));
  ASSERT_TRUE(window.WaitShown(800, 600));
  WaylandDesktop desktop(sway.WaylandSocket());
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(desktop.GetScreenSize().Width, 2720);
  EXPECT_EQ(desktop.GetScreenSize().Height, 1380);
  const auto monitors = desktop.GetMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], (ScreenBox{800, 300, 2720, 1380}));
  EXPECT_EQ(monitors[1], (ScreenBox{0, 0, 800, 600}));
  CaptureBitmap image = Prefilled(900, 700);
  ASSERT_TRUE(desktop.CopyScreen(0, 0, image, false));
  std::string why;
  EXPECT_EQ(CountDifferences(
                image, 0, 0, 0, 0, 800, 600, [](int x, int y) { return PatternAt(x, y, 6); }, &why),
            0)
      << why;
  // Right of the upper output and above the main one, no output shows anything.
  EXPECT_EQ(CountDifferences(image, 0, 0, 800, 0, 100, 300, Prefill, &why), 0) << why;
}

// A compositor that goes away is a failure of the copy, never a crash, and
// connecting again says why it cannot.
TEST(SwayLostTest, LostCompositorFailsTheCopy) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(1, "output HEADLESS-1 resolution 640x480", &problem)) << problem;
  WaylandDesktop desktop(sway.WaylandSocket());
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  CaptureBitmap image = Prefilled(64, 48);
  ASSERT_TRUE(desktop.CopyScreen(0, 0, image, false));
  sway.Stop();
  EXPECT_FALSE(desktop.CopyScreen(0, 0, image, false));
  EXPECT_FALSE(desktop.ConnectDisplay(&problem));
  EXPECT_NE(problem.find("cannot connect to Wayland display"), std::string::npos) << problem;
}

// A compositor that stops answering fails the copy after a while; glim
// does not wait for ever.
TEST(SwayLostTest, HungCompositorFailsTheCopy) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(sway.Start(1, "output HEADLESS-1 resolution 640x480", &problem)) << problem;
  WaylandDesktop desktop(sway.WaylandSocket());
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  CaptureBitmap image = Prefilled(64, 48);
  sway.Freeze(true);
  EXPECT_FALSE(desktop.CopyScreen(0, 0, image, false));
  sway.Freeze(false);
  std::string why;
  EXPECT_EQ(CountDifferences(image, 0, 0, 0, 0, 64, 48, Prefill, &why), 0) << why;
}

// A turned output's buffer comes in the output's own orientation: the
// capture still holds what the window paints, as the user sees it.
TEST(SwayTransformTest, TurnedOutputsShowWhatTheWindowPaints) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  for (const char* transform :
       {"90", "180", "270", "flipped", "flipped-90", "flipped-180", "flipped-270"}) {
    SCOPED_TRACE(transform);
    SwayServer sway;
    std::string problem;
    ASSERT_TRUE(sway.Start(1,
                           std::string("output HEADLESS-1 resolution 800x600 position 0 0 "
                                       "transform ") +
                               transform,
                           &problem))
        << problem;
    const bool sideways = std::string(transform).find("90") != std::string::npos ||
                          std::string(transform).find("270") != std::string::npos;
    const int width = sideways ? 600 : 800, height = sideways ? 800 : 600;
    TestWindowProcess window;
    ASSERT_TRUE(window.Start(sway.WaylandSocket(), "turned", 14));
    ASSERT_TRUE(window.WaitShown(width, height));
    WaylandDesktop desktop(sway.WaylandSocket());
    ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
    EXPECT_EQ(desktop.GetScreenSize().Width, width);
    EXPECT_EQ(desktop.GetScreenSize().Height, height);
    const auto pattern = [](int x, int y) { return PatternAt(x, y, 14); };
    CaptureBitmap image = Prefilled(width, height);
    ASSERT_TRUE(desktop.CopyScreen(0, 0, image, false));
    std::string why;
    EXPECT_EQ(CountDifferences(image, 0, 0, 0, 0, width, height, pattern, &why), 0) << why;
    // A block off the corner: the turn applies to the part, not the whole output.
    CaptureBitmap block = Prefilled(50, 40);
    ASSERT_TRUE(desktop.CopyScreen(30, 70, block, false));
    EXPECT_EQ(CountDifferences(block, 30, 70, 0, 0, 50, 40, pattern, &why), 0) << why;
  }
}

// A scaled output (2): the screen is in logical pixels, each taking the
// buffer pixel that the compositor drew for it.
TEST(SwayTransformTest, ScaledOutputIsCopiedInLogicalPixels) {
  if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
  SwayServer sway;
  std::string problem;
  ASSERT_TRUE(
      sway.Start(1, "output HEADLESS-1 resolution 1920x1080 position 0 0 scale 2", &problem))
      << problem;
  TestWindowProcess window;
  ASSERT_TRUE(window.Start(sway.WaylandSocket(), "scaled", 15));
  ASSERT_TRUE(window.WaitShown(960, 540));
  WaylandDesktop desktop(sway.WaylandSocket());
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(desktop.GetScreenSize().Width, 960);
  EXPECT_EQ(desktop.GetScreenSize().Height, 540);
  CaptureBitmap image = Prefilled(960, 540);
  ASSERT_TRUE(desktop.CopyScreen(0, 0, image, false));
  std::string why;
  EXPECT_EQ(
      CountDifferences(
          image, 0, 0, 0, 0, 960, 540, [](int x, int y) { return PatternAt(x, y, 15); }, &why),
      0)
      << why;
}

}  // namespace
}  // namespace glim::test
