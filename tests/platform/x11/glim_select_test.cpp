// The real program choosing its area with the mouse on a real X server, the
// pointer and the keyboard driven through XTEST (xdotool) as a user's hands
// would drive them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_area_chooser.h"
#include "tests/platform/x11/x_fixture.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using Spec = TestClient::WindowSpec;
using std::chrono::seconds;

constexpr RgbColor kWhite{255, 255, 255};

class SelectTest : public SharedXTest {
 protected:
  void SetUp() override {
    SharedXTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The tests' package list installs it: without it these tests fail.
    ASSERT_TRUE(ProgramOnPath("xdotool")) << "xdotool is not installed";
  }

  void TearDown() override {
    // A test that failed half way leaves glim choosing: Escape ends it.
    if (runner_.joinable()) {
      (void)RunCommand({"xdotool", "key", "Escape"}, seconds(10), "", {"DISPLAY=" + display_});
      runner_.join();
    }
  }

  // Starts glim in the background on `display` (the shared server's by default).
  void Start(std::vector<std::string> args, std::string display = {}) {
    display_ = display.empty() ? server_->Display() : display;
    args.insert(args.begin(), GLIM_PROGRAM);
    runner_ = std::thread(
        [this, args] { result_ = RunCommand(args, seconds(60), "", {"DISPLAY=" + display_}); });
  }

  CommandResult Finish() {
    runner_.join();
    return result_;
  }

  // glim holds the pointer and the keyboard and has made its windows.
  static bool ChooserUp(TestClient& client) {
    return TestClient::WaitFor(
        [&] { return !client.TopLevelsNamed(kX11ChooserWindowName).empty(); }, seconds(20));
  }

  void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const CommandResult r = RunCommand(args, seconds(20), "", {"DISPLAY=" + display_});
    ASSERT_EQ(r.ExitStatus, 0) << args[1] << ": " << r.Err;
  }

  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  // A pattern over the whole screen, undecorated.
  xcb_window_t Backdrop(bool drawn_once) {
    Spec spec;
    spec.Title = "glim select backdrop";
    spec.Width = 1024;
    spec.Height = 768;
    spec.Undecorated = true;
    spec.Pattern = PatternPixel;
    spec.DrawnOnce = drawn_once;
    return client_->CreateWindow(spec);
  }

  // The PNG is the block of `pattern` (screen coordinates) at left, top.
  void ExpectPattern(const std::string& png, int left, int top, int width, int height,
                     const std::function<RgbColor(int x, int y)>& pattern, const char* what) {
    const auto image = ReadPngFile(png);
    ASSERT_TRUE(image.has_value()) << what << ": no PNG at " << png;
    ASSERT_EQ(image->Width, width) << what;
    ASSERT_EQ(image->Height, height) << what;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const RgbColor want = pattern(left + x, top + y);
        const RgbColor have = image->At(x, y);
        if (have != want && ++wrong <= 3) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " have " << ColorText(have)
                        << " want " << ColorText(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }

  TempDir dir_;
  std::thread runner_;
  CommandResult result_;
  std::string display_;
};

// The picture is the screen as it was before the outline showed: a window
// that never repaints keeps the outline's pixels on the screen after it has
// gone, and none of them reaches the file.
TEST_F(SelectTest, ADragGivesTheExactRectangleWithoutAPixelOfTheOutline) {
  const xcb_window_t backdrop = Backdrop(/*drawn_once=*/true);
  // The window manager may still expose it once after it is drawn: it is
  // drawn again until the screen shows it whole.
  std::string unlike;
  ASSERT_TRUE(TestClient::WaitFor(
      [&] {
        const auto screen = client_->ScreenPixels(0, 0, 1024, 768);
        if (!screen) return false;
        for (int y = 0; y < 768; ++y) {
          for (int x = 0; x < 1024; ++x) {
            if ((*screen)[y * 1024 + x] == PatternPixel(x, y)) continue;
            unlike = std::to_string(x) + "," + std::to_string(y) + " is " +
                     ColorText((*screen)[y * 1024 + x]);
            client_->PutPattern(backdrop, PatternPixel, 1024, 768);
            client_->Sync();
            return false;
          }
        }
        return true;
      },
      seconds(20)))
      << "the backdrop does not show: " << unlike;
  Start({"/select", "/file=" + File("drag.png")});
  ASSERT_TRUE(ChooserUp(*client_));
  Xdotool({"mousemove", "200", "150", "mousedown", "1", "mousemove", "300", "250", "mousemove",
           "400", "300"});
  // The outline shows while the button is down: its white middle line lies
  // two pixels above the rectangle.
  ASSERT_TRUE(TestClient::WaitFor([&] { return client_->ScreenPixel(300, 148) == kWhite; }))
      << "no outline over the screen";
  Xdotool({"mousemove", "519", "389", "mouseup", "1"});
  const CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // Both corner pixels are inside: 200..519 by 150..389.
  ExpectPattern(File("drag.png"), 200, 150, 320, 240, PatternPixel, "drag");
  // The outline's right edge stood at x = 401..403 when the pointer was at
  // (400, 300): the backdrop still shows what it left there.
  int left_behind = 0;
  for (int y = 150; y < 300; ++y)
    left_behind += client_->ScreenPixel(402, y) != PatternPixel(402, y);
  EXPECT_GT(left_behind, 0) << "the backdrop repainted: the test shows nothing";
}

TEST_F(SelectTest, AClickGivesTheWindowUnderThePointerFrameOrClient) {
  Backdrop(/*drawn_once=*/false);
  Spec spec;
  spec.Title = "glim select target";
  spec.X = 150;
  spec.Y = 140;
  spec.Width = 321;
  spec.Height = 187;
  spec.Pattern = [](int x, int y) { return PatternPixel(y, x + 3); };
  const xcb_window_t window = client_->CreateWindow(spec);
  const auto frame = client_->TopLevelBox(window);
  ASSERT_TRUE(frame.has_value());
  ASSERT_GT(frame->Width, spec.Width) << "openbox draws a frame";

  // A hand that clicks moves a pixel or two.
  Start({"/select", "/file=" + File("frame.png")});
  ASSERT_TRUE(ChooserUp(*client_));
  Xdotool({"mousemove", "250", "190", "mousedown", "1", "mousemove", "252", "189", "mouseup", "1"});
  CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  const auto screen = client_->ScreenPixels(0, 0, 1024, 768);
  ASSERT_TRUE(screen.has_value());
  ExpectPattern(
      File("frame.png"), frame->Left, frame->Top, frame->Width, frame->Height,
      [&](int x, int y) { return (*screen)[y * 1024 + x]; }, "frame");

  Start({"/select", "/client", "/file=" + File("client.png")});
  ASSERT_TRUE(ChooserUp(*client_));
  Xdotool({"mousemove", "400", "300", "click", "1"});
  r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  ExpectPattern(File("client.png"), 0, 0, spec.Width, spec.Height, spec.Pattern, "client");
}

TEST_F(SelectTest, EscapeOrTheRightButtonCancelsAndLeavesTheEarlierFile) {
  Backdrop(/*drawn_once=*/false);
  const struct {
    const char* name;
    std::vector<std::string> hands;
  } cases[] = {
      {"Escape", {"mousemove", "100", "100", "key", "Escape"}},
      {"RightButton", {"mousemove", "100", "100", "click", "3"}},
      {"EscapeWhileDragging",
       {"mousemove", "100", "100", "mousedown", "1", "mousemove", "300", "300", "key", "Escape",
        "mouseup", "1"}},
      {"RightButtonWhileDragging",
       {"mousemove", "100", "100", "mousedown", "1", "mousemove", "300", "300", "click", "3",
        "mouseup", "1"}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(File("kept.png"), "the earlier capture");
    Start({"/select", "/file=" + File("kept.png"), "/log=" + File("log.txt")});
    ASSERT_TRUE(ChooserUp(*client_)) << c.name;
    Xdotool(c.hands);
    const CommandResult r = Finish();
    ASSERT_FALSE(r.TimedOut) << c.name;
    EXPECT_EQ(r.ExitStatus, 1) << c.name;
    EXPECT_EQ(r.Err, "glim: selection cancelled\n") << c.name;
    EXPECT_EQ(ReadFileBytes(File("kept.png")), "the earlier capture") << c.name;
    const std::string log = ReadFileBytes(File("log.txt"));
    EXPECT_NE(log.find("  Selection cancelled.\r\n"), std::string::npos) << c.name << ": " << log;
  }
  // Nothing of glim's is left on the server.
  EXPECT_TRUE(client_->TopLevelsNamed(kX11ChooserWindowName).empty());
}

TEST_F(SelectTest, AGrabHeldByAnotherProgramFailsWithOneLine) {
  const struct {
    const char* device;
    bool (TestClient::*grab)();
  } cases[] = {{"pointer", &TestClient::GrabPointer}, {"keyboard", &TestClient::GrabKeyboard}};
  for (const auto& c : cases) {
    TestClient holder(server_->Display());
    ASSERT_TRUE((holder.*c.grab)()) << c.device;
    Start({"/select", "/file=" + File("none.png")});
    const CommandResult r = Finish();
    ASSERT_FALSE(r.TimedOut) << c.device;
    EXPECT_EQ(r.ExitStatus, 1) << c.device;
    EXPECT_EQ(r.Err, std::string("glim: cannot choose the area: another program holds the ") +
                         c.device + "\n");
    EXPECT_FALSE(PathExists(File("none.png"))) << c.device;
  }
}

TEST_F(SelectTest, ASeriesOfThreeUsesTheOneRectangleChosen) {
  Backdrop(/*drawn_once=*/false);
  Start({"/select", "/series=3", "/interval=100", "/file=" + File("s.png")});
  ASSERT_TRUE(ChooserUp(*client_));
  Xdotool({"mousemove", "600", "500", "mousedown", "1", "mousemove", "650", "520", "mousemove",
           "500", "450", "mouseup", "1"});
  // Were it asked again, glim would wait for a second choice until killed.
  const CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut) << "glim asked for the area again";
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  for (const char* name : {"s000.png", "s001.png", "s002.png"}) {
    ExpectPattern(File(name), 500, 450, 101, 51, PatternPixel, name);
  }
}

// A server that goes away while the user chooses ends glim at once.
TEST_F(SelectTest, TheDisplayClosingWhileChoosingEndsGlimWithStatus1) {
  XServer server;
  std::string problem;
  ASSERT_TRUE(server.Start(640, 480, 24, /*window_manager=*/false, &problem)) << problem;
  TestClient watcher(server.Display());
  ASSERT_TRUE(watcher.Ok());
  Start({"/select", "/file=" + File("lost.png")}, server.Display());
  ASSERT_TRUE(ChooserUp(watcher));
  const auto killed = std::chrono::steady_clock::now();
  server.Kill();
  const CommandResult r = Finish();
  ASSERT_FALSE(r.TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, seconds(20));
  EXPECT_EQ(r.ExitStatus, 1);
  EXPECT_EQ(r.Err, "glim: lost the display " + server.Display() + " while choosing the area\n");
  EXPECT_FALSE(PathExists(File("lost.png")));
}

}  // namespace
}  // namespace glim::test
