// Windows on headless sway: found by title and as the active window through
// the foreign-toplevel list, their rectangles and the work area from sway's
// IPC; without a geometry source no window is found.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/output/writer_fixtures.h"
#include "tests/platform/wayland/sway_fixture.h"
#include "tests/support/process.h"
#include "tests/support/required.h"
#include "tests/support/temp_dir.h"

namespace glim::test {
namespace {

using namespace glim::testing_writers;

// A sway of its own per test: windows change its layout and focus.
class SwayWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SwayServer::Installed()) GLIM_SKIP_MISSING("sway is not installed");
    std::string problem;
    ASSERT_TRUE(sway_.Start(1, "output HEADLESS-1 resolution 1920x1080 position 0 0", &problem))
        << problem;
    desktop_ = std::make_unique<WaylandDesktop>(sway_.WaylandSocket(), sway_.IpcSocket());
    ASSERT_TRUE(desktop_->ConnectDisplay(&problem)) << problem;
  }

  // Two windows side by side: sway splits the output between them, and the
  // second one, opened last, has the focus.
  void ShowTwoWindows() {
    ASSERT_TRUE(left_.Start(sway_.WaylandSocket(), "Left window", 11));
    ASSERT_TRUE(left_.WaitShown(1920, 1080));
    ASSERT_TRUE(right_.Start(sway_.WaylandSocket(), "Right window", 12));
    ASSERT_TRUE(right_.WaitShown(960, 1080));
    ASSERT_TRUE(left_.WaitShown(960, 1080));
  }

  CommandResult Glim(std::vector<std::string> args, bool with_sway_socket = true) {
    args.insert(args.begin(), GLIM_PROGRAM);
    return RunCommand(args, std::chrono::seconds(30), "",
                      {"WAYLAND_DISPLAY=" + sway_.WaylandSocket(), "DISPLAY=",
                       "SWAYSOCK=" + (with_sway_socket ? sway_.IpcSocket() : std::string())});
  }

  // The client area sway gives the window titled `title` (its window_rect in
  // sway's tree), once the window's title bar is there (its deco_rect): the
  // bar's height is sway's own (1.7 and 1.10 differ). False when no such
  // window has a title bar within 10 s.
  bool TitledClientSize(const std::string& title, int* width, int* height) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto tree = nlohmann::json::parse(sway_.Query("get_tree"), nullptr, false);
      std::vector<const nlohmann::json*> nodes = {&tree};
      while (!nodes.empty()) {
        const nlohmann::json& node = *nodes.back();
        nodes.pop_back();
        if (!node.is_object()) continue;
        if (node.value("name", nlohmann::json()) == title && node.contains("deco_rect") &&
            node["deco_rect"].value("height", 0) > 0 && node.contains("window_rect")) {
          *width = node["window_rect"].value("width", 0);
          *height = node["window_rect"].value("height", 0);
          return true;
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
          if (!node.contains(children) || !node[children].is_array()) continue;
          for (const auto& child : node[children]) nodes.push_back(&child);
        }
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  SwayServer sway_;
  std::unique_ptr<WaylandDesktop> desktop_;
  TestWindowProcess left_, right_;
  TempDir dir_;
};

TEST_F(SwayWindowsTest, WindowsByTitleAndTheActiveOne) {
  ShowTwoWindows();
  const WindowId left = desktop_->FindWindowByTitle("Left window");
  const WindowId right = desktop_->FindWindowByTitle("Right window");
  ASSERT_NE(left, kNoWindow);
  ASSERT_NE(right, kNoWindow);
  EXPECT_NE(left, right);
  EXPECT_EQ(desktop_->FindWindowByTitle("Left"), kNoWindow) << "titles match exactly";
  EXPECT_EQ(desktop_->GetForegroundWindow(), right);
  EXPECT_EQ(desktop_->GetWindowRect(left), (ScreenBox{0, 0, 960, 1080}));
  EXPECT_EQ(desktop_->GetWindowRect(right), (ScreenBox{960, 0, 1920, 1080}));
  EXPECT_EQ(desktop_->GetClientRect(right), (ScreenBox{960, 0, 1920, 1080}));

  desktop_->BringToFront(left);
  EXPECT_EQ(desktop_->GetForegroundWindow(), left);
}

// With a title bar, the frame holds it and the client area does not.
TEST_F(SwayWindowsTest, FrameHoldsTheTitleBar) {
  ShowTwoWindows();
  ASSERT_TRUE(sway_.Command("[title=\"Right window\"] border normal 2"));
  int width = 0;
  int height = 0;
  ASSERT_TRUE(TitledClientSize("Right window", &width, &height)) << sway_.Query("get_tree");
  ASSERT_EQ(width, 956) << "a 2-pixel border on each side";
  ASSERT_LT(height, 1078 - 10) << "a title bar above the client area";
  // The new layout holds once the window has taken its new size.
  ASSERT_TRUE(right_.WaitShown(width, height));
  const WindowId right = desktop_->FindWindowByTitle("Right window");
  ASSERT_NE(right, kNoWindow);
  const auto frame = desktop_->GetWindowRect(right);
  const auto client = desktop_->GetClientRect(right);
  ASSERT_TRUE(frame && client);
  EXPECT_EQ(frame->Top, 0);
  EXPECT_EQ(frame->Bottom, 1080);
  EXPECT_EQ(frame->Left, 960);
  // The client area is what the window was given, above the bottom border.
  EXPECT_EQ(*client, (ScreenBox{962, 1078 - height, 1918, 1078}));
}

TEST_F(SwayWindowsTest, WorkAreaLeavesOutAPanel) {
  EXPECT_EQ(desktop_->GetWorkArea(), (ScreenBox{0, 0, 1920, 1080}));
  TestWindowProcess panel;
  ASSERT_TRUE(panel.StartPanel(sway_.WaylandSocket(), 40));
  ASSERT_TRUE(panel.WaitLine("ready"));
  EXPECT_EQ(desktop_->GetWorkArea(), (ScreenBox{0, 40, 1920, 1080}));
}

// /workarea through the program: below the panel lies the window, which
// sway has fitted to the rest of the output.
TEST_F(SwayWindowsTest, ProgramCapturesTheWorkArea) {
  TestWindowProcess panel;
  ASSERT_TRUE(panel.StartPanel(sway_.WaylandSocket(), 40));
  ASSERT_TRUE(panel.WaitLine("ready"));
  ASSERT_TRUE(left_.Start(sway_.WaylandSocket(), "Below the panel", 16));
  ASSERT_TRUE(left_.WaitShown(1920, 1040));
  const std::string path = dir_.Path() + "/workarea.png";
  const CommandResult r = Glim({"/workarea", "/file=" + path});
  ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
  const Decoded d = DecodePng(ReadAll(path));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.width, 1920);
  ASSERT_EQ(d.height, 1040);
  int64_t differ = 0;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      const PatternColor want = PatternAt(x, y, 16);
      const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
      differ += !(got[0] == want.Red && got[1] == want.Green && got[2] == want.Blue);
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(SwayWindowsTest, ProgramCapturesWindowsByTitleAndTheActiveOne) {
  ShowTwoWindows();
  struct Case {
    std::vector<std::string> Options;
    int Seed;
  };
  const Case cases[] = {{{"/win=Left window"}, 11}, {{"/active"}, 11}, {{"/win=Right window"}, 12}};
  // /win brings the left window to the front, so /active finds it next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options[0]);
    const std::string path = dir_.Path() + "/window.png";
    std::vector<std::string> args = c.Options;
    args.push_back("/file=" + path);
    const CommandResult r = Glim(args);
    ASSERT_TRUE(r.Exited && r.ExitStatus == 0) << r.Err;
    const Decoded d = DecodePng(ReadAll(path));
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.width, 960);
    ASSERT_EQ(d.height, 1080);
    int64_t differ = 0;
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const PatternColor want = PatternAt(x, y, c.Seed);
        const uint8_t* got = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
        differ += !(got[0] == want.Red && got[1] == want.Green && got[2] == want.Blue);
      }
    }
    EXPECT_EQ(differ, 0);
  }
}

// The copy is of the screen: a floating window over a tiled one is in the
// picture, and glim says which window that is.
TEST_F(SwayWindowsTest, AFloatingWindowOverTheOneCapturedIsNamed) {
  ShowTwoWindows();
  ASSERT_TRUE(sway_.Command("for_window [title=\"Floating window\"] floating enable"));
  TestWindowProcess floating;
  ASSERT_TRUE(floating.Start(sway_.WaylandSocket(), "Floating window", 13));
  const char kPlace[] = "[title=\"Floating window\"] resize set 400 300, move position 200 200";
  for (int tries = 0; tries < 100 && !sway_.Command(kPlace); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(floating.WaitShown(400, 300));
  const std::string path = dir_.Path() + "/covered.png";
  CommandResult r = Glim({"/win=Left window", "/file=" + path});
  ASSERT_TRUE(r.Exited) << r.Problem;
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Err,
            "glim: window \"Left window\" is partly covered by \"Floating window\", which sway "
            "keeps above it: the capture shows that window there\n");
  const Decoded d = DecodePng(ReadAll(path));
  ASSERT_TRUE(d.ok) << d.error;
  // The window on the right is not under the floating one's 400x300.
  r = Glim({"/win=Right window", "/file=" + path});
  EXPECT_EQ(r.ExitStatus, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
}

// Without sway's IPC there is no rectangle for a window: /win and /active
// find none, as for a title no window has.
TEST_F(SwayWindowsTest, NoGeometrySourceFindsNoWindow) {
  ShowTwoWindows();
  WaylandDesktop bare(sway_.WaylandSocket());
  std::string problem;
  ASSERT_TRUE(bare.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(bare.FindWindowByTitle("Left window"), kNoWindow);
  EXPECT_EQ(bare.GetForegroundWindow(), kNoWindow);
  EXPECT_EQ(bare.GetWorkArea(), (ScreenBox{0, 0, 1920, 1080}));
  struct Case {
    const char* Option;
    bool SwaySocket;
    const char* Said;  // on standard error
  };
  const Case cases[] = {{"/win=Left window", false, "window \"Left window\" not found"},
                        {"/active", false, "no active window"},
                        {"/win=No such window", true, "window \"No such window\" not found"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Option);
    const std::string log = dir_.Path() + "/log.txt";
    const CommandResult r =
        Glim({c.Option, "/file=" + dir_.Path() + "/none.png", "/log=" + log}, c.SwaySocket);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.ExitStatus, 1) << "nothing found, nothing captured";
    EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
    if (std::string(c.Option).rfind("/win=", 0) == 0) {
      const std::string title = std::string(c.Option).substr(5);
      EXPECT_NE(ReadFileBytes(log).find(title + " window not found. Please, check the name."),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace glim::test
