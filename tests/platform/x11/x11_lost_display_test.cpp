// A display that cannot be reached, or that goes away in the middle of a run,
// is an error value: every service answers failure or zeros, and a later
// ConnectDisplay may reach a server again.
#include <gtest/gtest.h>

#include <string>

#include "platform/x11/x11_desktop.h"
#include "tests/platform/x11/x_fixture.h"

namespace glim::test {
namespace {

// Checks that each call fails softly when no display is behind the desktop. The tests run it after
// a server is killed, after a failed reconnect and on a desktop that never connected, so window
// may name a window that is gone or never existed.
void ExpectEveryServiceAnswersNothing(X11Desktop& desktop, WindowId window, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(desktop.GetScreenSize().Width, 0);
  EXPECT_EQ(desktop.GetScreenSize().Height, 0);
  EXPECT_EQ(desktop.GetWorkArea(), ScreenBox{});
  EXPECT_EQ(desktop.GetForegroundWindow(), kNoWindow);
  EXPECT_EQ(desktop.FindWindowByTitle("glim doomed"), kNoWindow);
  EXPECT_FALSE(desktop.GetWindowRect(window).has_value());
  EXPECT_FALSE(desktop.GetClientRect(window).has_value());
  EXPECT_FALSE(desktop.IsMaximized(window));
  // Returns nothing to check; the call only has to come back without ending the process.
  desktop.BringToFront(window);
  CaptureBitmap image;
  image.Reset(16, 16, 24);
  EXPECT_FALSE(desktop.CopyScreen(0, 0, image, false));
  EXPECT_EQ(desktop.GetDisplayBitsPerPixel(), 0);
  EXPECT_FALSE(desktop.GetCursorPosition().has_value());
  CaptureBitmap small;
  small.Reset(2, 2, 24);
  ClipboardImage clip;
  clip.Image = &small;
  clip.EncodeBmp = [] { return ByteBuffer{'B', 'M', 1, 2, 3}; };
  EXPECT_FALSE(desktop.SetClipboardImage(clip));
}

// Runs one X11Desktop through connect, loss, failed reconnect and recovery. The steps build on
// each other: the copy before the kill puts shared memory in use, so the loss is met with that
// state held.
TEST(LostDisplayTest, ServerKilledMidUseThenBackAgain) {
  XServer server;
  if (!server.StartForTest(640, 480, 24, false)) return;
  X11Desktop desktop(server.Display());
  std::string problem;
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  WindowId window = kNoWindow;
  {
    TestClient client(server.Display());
    TestClient::WindowSpec spec;
    spec.Title = "glim doomed";
    window = client.CreateWindow(spec);
    ASSERT_EQ(desktop.FindWindowByTitle("glim doomed"), window);
    CaptureBitmap image;
    image.Reset(640, 480, 24);
    ASSERT_TRUE(desktop.CopyScreen(0, 0, image, false)) << "a shared segment is in use now";
    // Kept so the second server can take the same number, the only one this desktop looks for.
    const int number = server.Number();
    server.Kill();

    ExpectEveryServiceAnswersNothing(desktop, window, "after the kill");
    EXPECT_FALSE(desktop.ConnectDisplay(&problem));
    EXPECT_EQ(problem, "cannot open display :" + std::to_string(number));
    ExpectEveryServiceAnswersNothing(desktop, window, "after a failed reconnect");

    // The new size differs from the first 640x480, so a width of 320 later proves that the screen
    // data was read anew and not kept from the dead server.
    ASSERT_TRUE(server.Start(320, 200, 24, false, &problem, number)) << problem;
  }
  // A server is listening again here, yet the desktop must stay at zeros until it is told to
  // connect.
  EXPECT_EQ(desktop.GetScreenSize().Width, 0) << "only ConnectDisplay connects again";
  problem.clear();
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(desktop.GetScreenSize().Width, 320);
  CaptureBitmap image;
  image.Reset(320, 200, 24);
  EXPECT_TRUE(desktop.CopyScreen(0, 0, image, false));
}

// GetScreenSize comes before any ConnectDisplay and must open the display itself; connecting
// explicitly afterwards still reports success.
TEST(LostDisplayTest, FirstServiceConnectsWithoutBeingAsked) {
  XServer server;
  if (!server.StartForTest(400, 300, 24, false)) return;
  X11Desktop desktop(server.Display());
  EXPECT_EQ(desktop.GetScreenSize().Width, 400);
  std::string problem;
  EXPECT_TRUE(desktop.ConnectDisplay(&problem));
}

TEST(LostDisplayTest, NoDisplayNamesWhatFailed) {
  struct Case {
    const char* name;
    std::string display;
    std::string want;
  };
  // A display number no server here uses: its socket does not exist.
  const Case cases[] = {
      {"unset", "", "cannot open display (DISPLAY is not set)"},
      {"no server", ":4711", "cannot open display :4711"},
      {"bad name", "not a display", "cannot open display not a display"},
  };
  for (const auto& c : cases) {
    X11Desktop desktop(c.display);
    std::string problem;
    EXPECT_FALSE(desktop.ConnectDisplay(&problem)) << c.name;
    EXPECT_EQ(problem, c.want) << c.name;
    // 42 is an arbitrary id, as no server exists that could own a window.
    ExpectEveryServiceAnswersNothing(desktop, 42, c.name);
  }
}

// With no display the text goes to standard output: "\n\r" counts as one line break, the last line
// gains a newline, and the caption is left out.
TEST(LostDisplayTest, MessageBoxWithoutDisplayPrintsItsText) {
  X11Desktop desktop("");
  ::testing::internal::CaptureStdout();
  desktop.ShowMessageBox("Glimmerstroke 3.0\n\rline two", "Version Info", MessageIcon::None);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Glimmerstroke 3.0\nline two\n");
}

}  // namespace
}  // namespace glim::test
