/*
 * Checks how the capture rectangle is picked and then cut to the screen. Two tables drive
 * ClipToScreen directly, once with a plain screen size and once with a box whose origin is
 * negative. The ResolveTest cases instead run a scripted desktop and job settings through
 * ResolveCaptureArea, which reads and overwrites settings.Area. A second Resolve() in the same
 * test therefore starts from the first one's result unless the test sets Area again.
 */
#include "capture/capture_area.h"

#include <gtest/gtest.h>

#include "tests/support/recording_log.h"
#include "tests/support/test_desktop.h"

namespace glim {
namespace {

const char kOffScreen[] = "Capture area is off the screen. Set to default.";

// Rectangles are left, top, width, height. ClipToScreen changes its argument in place, so out is
// what in must have become.
struct ClipCase {
  const char* name;
  CaptureRect in;
  CaptureRect out;
  bool off_screen;
};

TEST(ClipToScreen, FollowsTheFourRulesOn1024x768) {
  // Cutting the near side keeps the far edge: left -100 with width 300 ends at 200, so the width
  // becomes 200. A span that covers the whole screen, such as -4 to 1028 or 0 to 2000, is left
  // uncut. Merely touching an edge gives size zero without a message, while one pixel further
  // (1025) falls back to the full screen. In HugeSumsDoNotWrap, left plus width is 4294966000,
  // which in 32 signed bits would wrap to -1296 and look like a different place.
  const ClipCase cases[] = {
      {"LeftOfScreen", {-100, 50, 300, 200}, {0, 50, 200, 200}, false},
      {"PastRightEdge", {900, 50, 300, 200}, {900, 50, 124, 200}, false},
      {"AboveScreen", {10, -20, 30, 40}, {10, 0, 30, 20}, false},
      {"BelowScreen", {10, 700, 30, 100}, {10, 700, 30, 68}, false},
      {"MaximizedFramePastEveryEdge", {-4, -4, 1032, 776}, {-4, -4, 1032, 776}, false},
      {"StartsAtZeroWiderThanScreen", {0, 0, 2000, 100}, {0, 0, 2000, 100}, false},
      {"MinimizedFarAway", {-32000, -32000, 160, 24}, {0, 0, 1024, 768}, true},
      {"RightEdgeOnLeftEdge", {-50, 10, 50, 10}, {0, 10, 0, 10}, false},
      {"WhollyRight", {1025, 10, 5, 5}, {0, 0, 1024, 768}, true},
      {"StartsOnRightEdge", {1024, 10, 5, 5}, {1024, 10, 0, 5}, false},
      {"WhollyBelow", {0, 769, 5, 5}, {0, 0, 1024, 768}, true},
      {"HugeSumsDoNotWrap", {2147483000, 0, 2147483000, 10}, {0, 0, 1024, 768}, true},
      {"NegativeHugeWidth", {-2147483647, 0, 2147483647, 10}, {0, 0, 0, 10}, false},
      {"Inside", {1, 2, 3, 4}, {1, 2, 3, 4}, false},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    CaptureRect area = c.in;
    ClipToScreen(area, ScreenSize{1024, 768}, log);
    EXPECT_EQ(area, c.out) << c.name;
    // Comparing the whole list also catches a message logged for an area that is on the screen, or
    // one logged twice.
    EXPECT_EQ(log.Messages,
              c.off_screen ? std::vector<std::string>{kOffScreen} : std::vector<std::string>{})
        << c.name;
  }
}

// The same rules on a box that starts left of and above (0, 0), as
// Windows' virtual screen does with a monitor left of the primary one.
TEST(ClipToScreen, FollowsTheFourRulesOnABoxWithNegativeOrigin) {
  // A ScreenBox holds edges, not sizes: from -640 to 1024 is 1664 wide and from -100 to 768 is 868
  // high, which is the fallback for areas off the box.
  const ScreenBox box{-640, -100, 1024, 768};
  const ClipCase cases[] = {
      {"WhollyInside", {-640, -100, 640, 480}, {-640, -100, 640, 480}, false},
      {"LeftOfBox", {-700, 0, 100, 50}, {-640, 0, 40, 50}, false},
      {"PastRightEdge", {1000, 0, 100, 50}, {1000, 0, 24, 50}, false},
      {"AboveBox", {0, -150, 10, 100}, {0, -100, 10, 50}, false},
      {"BelowBox", {0, 700, 10, 100}, {0, 700, 10, 68}, false},
      {"WhollyLeft", {-900, 0, 100, 50}, {-640, -100, 1664, 868}, true},
      {"WhollyAbove", {0, -300, 10, 100}, {-640, -100, 1664, 868}, true},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    CaptureRect area = c.in;
    ClipToScreen(area, box, log);
    EXPECT_EQ(area, c.out) << c.name;
    EXPECT_EQ(log.Messages,
              c.off_screen ? std::vector<std::string>{kOffScreen} : std::vector<std::string>{})
        << c.name;
  }
}

class ResolveTest : public ::testing::Test {
 protected:
  ResolveTest() {
    // Each window has its frame, its client area (both as edges) and whether it is maximized.
    // Window ids follow this order from 1, so "Small" is 3.
    desktop_.Windows = {
        {"Editor", {-100, 50, 200, 250}, {-96, 70, 196, 246}, false},
        {"Report", {-4, -4, 1028, 772}, {0, 20, 1024, 748}, true},
        {"Small", {100, 100, 300, 200}, {104, 120, 296, 196}, false},
    };
  }
  // Returns a copy of the area that ResolveCaptureArea left in the settings.
  CaptureRect Resolve() {
    ResolveCaptureArea(desktop_, settings_, log_);
    return settings_.Area;
  }
  TestDesktop desktop_;
  JobSettings settings_;
  RecordingLog log_;
};

TEST_F(ResolveTest, ActiveWindowFrameOrClientNotRaised) {
  desktop_.Foreground = 3;
  settings_.ActiveWindow = true;
  // Edges turn into sizes: 100 to 300 by 100 to 200 is 200 x 100, and the client area 104 to 296
  // by 120 to 196 is 192 x 76.
  EXPECT_EQ(Resolve(), (CaptureRect{100, 100, 200, 100}));
  settings_.ClientArea = true;
  EXPECT_EQ(Resolve(), (CaptureRect{104, 120, 192, 76}));
  EXPECT_TRUE(desktop_.Raised.empty());
  // A maximized active window is taken as it is, not as the work area.
  desktop_.Foreground = 2;
  settings_.ClientArea = false;
  // The frame sticks out 4 pixels on every side, so clipping leaves it whole.
  EXPECT_EQ(Resolve(), (CaptureRect{-4, -4, 1032, 776}));
}

TEST_F(ResolveTest, NamedWindowIsRaisedAndClipped) {
  settings_.NamedWindow = true;
  settings_.WindowTitle = "Editor";
  // The frame runs from -100 to 200, and cutting it at 0 leaves 200 columns. The client area below
  // runs from -96 to 196 and keeps 196.
  EXPECT_EQ(Resolve(), (CaptureRect{0, 50, 200, 200}));
  EXPECT_EQ(desktop_.Raised, (std::vector<WindowId>{1}));
  settings_.ClientArea = true;
  EXPECT_EQ(Resolve(), (CaptureRect{0, 70, 196, 176}));
}

TEST_F(ResolveTest, MaximizedNamedWindowGivesTheWorkAreaOrItsClient) {
  settings_.NamedWindow = true;
  settings_.WindowTitle = "Report";
  // The 728 rows are the work area's height, not the frame's 776. With ClientArea set the window's
  // own client rectangle is used, from 20 to 748.
  EXPECT_EQ(Resolve(), (CaptureRect{0, 0, 1024, 728}));
  settings_.ClientArea = true;
  EXPECT_EQ(Resolve(), (CaptureRect{0, 20, 1024, 728}));
}

TEST_F(ResolveTest, WindowNotFoundKeepsTheRectangle) {
  settings_.NamedWindow = true;
  settings_.WindowTitle = "report";  // titles match exactly
  settings_.Area = CaptureRect{5, 6, 7, 8};
  EXPECT_EQ(Resolve(), (CaptureRect{5, 6, 7, 8}));
  // The message carries the title as it was asked for, not that of the similar window.
  EXPECT_EQ(log_.Messages,
            (std::vector<std::string>{"report window not found. Please, check the name."}));
}

TEST_F(ResolveTest, NoActiveWindowKeepsTheRectangle) {
  settings_.ActiveWindow = true;
  settings_.Area = CaptureRect{5, 6, 7, 8};
  EXPECT_EQ(Resolve(), (CaptureRect{5, 6, 7, 8}));
}

// A monitor left of and above the primary one is captured where it lies;
// the full screen and rectangles stay on the primary screen.
TEST_F(ResolveTest, MonitorOnTheVirtualScreenPrimaryForTheRest) {
  // Monitors are given as edges and chosen by number from 1; Monitor = 0 below means none is
  // chosen, which lets FullScreen take effect.
  desktop_.Monitors = {{0, 0, 1024, 768}, {-640, -100, 0, 380}};
  desktop_.VirtualScreen = ScreenBox{-640, -100, 1024, 768};
  settings_.Monitor = 2;
  EXPECT_EQ(Resolve(), (CaptureRect{-640, -100, 640, 480}));
  settings_.Monitor = 1;
  EXPECT_EQ(Resolve(), (CaptureRect{0, 0, 1024, 768}));
  settings_.Monitor = 0;
  settings_.FullScreen = true;
  EXPECT_EQ(Resolve(), (CaptureRect{0, 0, 1024, 768}));
  settings_.FullScreen = false;
  settings_.Area = CaptureRect{-100, 10, 300, 20};
  // The virtual screen reaches left to -640, yet a plain rectangle is still cut at the primary
  // screen's 0: -100 to 200 becomes 0 to 200.
  EXPECT_EQ(Resolve(), (CaptureRect{0, 10, 200, 20}));
  EXPECT_TRUE(log_.Messages.empty());
}

// The area chosen with the mouse is already in Area: every other mode gives
// way to it, and it is clipped to the virtual screen as a monitor's is.
TEST_F(ResolveTest, ChosenAreaWinsOverEveryModeAndIsClippedToTheVirtualScreen) {
  desktop_.Monitors = {{0, 0, 1024, 768}, {-640, -100, 0, 380}};
  desktop_.VirtualScreen = ScreenBox{-640, -100, 1024, 768};
  desktop_.Foreground = 3;
  settings_.Select = true;
  settings_.FullScreen = settings_.WorkArea = settings_.ActiveWindow = true;
  settings_.NamedWindow = true;
  settings_.WindowTitle = "Editor";
  settings_.Monitor = 1;
  settings_.Area = CaptureRect{-700, 300, 200, 100};
  // -700 to -500 is cut at -640, which leaves 140 columns. The empty Raised list then shows that
  // the named window was not brought forward either.
  EXPECT_EQ(Resolve(), (CaptureRect{-640, 300, 140, 100}));
  EXPECT_TRUE(desktop_.Raised.empty());
  EXPECT_TRUE(log_.Messages.empty());
}

// FullScreen goes before WorkArea, and WorkArea before ActiveWindow, which stays set throughout.
TEST_F(ResolveTest, FirstModeWins) {
  settings_.FullScreen = settings_.WorkArea = settings_.ActiveWindow = true;
  EXPECT_EQ(Resolve(), (CaptureRect{0, 0, 1024, 768}));
  settings_.FullScreen = false;
  EXPECT_EQ(Resolve(), (CaptureRect{0, 0, 1024, 728}));
}

}  // namespace
}  // namespace glim
