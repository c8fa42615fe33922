// The message box on a real server: shown with its caption and text, closed
// by each of its ways, and nothing else.
#include "platform/x11/x11_message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/posix/message_lines.h"
#include "platform/x11/x11_desktop.h"
#include "tests/platform/x11/x_fixture.h"
#include "tests/support/process.h"
#include "tests/support/required.h"

namespace glim::test {
namespace {

// Keysyms (X11 keysymdef.h).
constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kKeypadEnter = 0xff8d;
constexpr uint32_t kLetterA = 0x61;
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kTab = 0xff09;

TEST(MessageLines, EveryKindOfLineBreakEndsOneLine) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one", {"one"}},
      {"a\nb", {"a", "b"}},
      {"a\n\rb", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n", {"a", ""}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitMessageLines(c.text), c.want) << c.text;
}

class MessageBoxTest : public SharedXTest {
 protected:
  void SetUp() override {
    SharedXTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!ProgramOnPath("xdotool")) GLIM_SKIP_MISSING("xdotool is not installed");
    finder_ = std::make_unique<X11Desktop>(server_->Display());
    std::string problem;
    ASSERT_TRUE(finder_->ConnectDisplay(&problem));
  }

  // Shows a box on another thread and returns its window once it is up.
  xcb_window_t Show(const std::string& caption, MessageIcon icon = MessageIcon::None) {
    done_ = false;
    thread_ = std::thread([this, caption, icon] {
      desktop_->ShowMessageBox("Glimmerstroke 3.0\n\rAll rights reserved by the tests.", caption,
                               icon);
      done_ = true;
    });
    WindowId box = kNoWindow;
    TestClient::WaitFor([&] {
      box = finder_->FindWindowByTitle(caption);
      return box != kNoWindow &&
             client_->Property32(static_cast<xcb_window_t>(box), "_NET_FRAME_EXTENTS");
    });
    // Framed; now wait until the window manager has placed it for good.
    std::optional<ScreenBox> last;
    int still = 0;
    TestClient::WaitFor([&] {
      const auto rect = finder_->GetClientRect(box);
      still = rect && rect == last ? still + 1 : 0;
      last = rect;
      return still >= 3;
    });
    return static_cast<xcb_window_t>(box);
  }

  // Waits for the box to close; a box that stays is ended by killing its client.
  bool WaitClosed() {
    const bool closed = TestClient::WaitFor([this] { return done_.load(); });
    if (!closed) {
      // Ends the box's connection, and so the box, so the thread can be joined.
      const WindowId box = finder_->FindWindowByTitle(caption_in_use_);
      if (box != kNoWindow) xcb_kill_client(client_->Get(), static_cast<uint32_t>(box));
      client_->Sync();
    }
    thread_.join();
    return closed;
  }

  std::unique_ptr<X11Desktop> finder_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::string caption_in_use_;

 public:
  TestClient& Client() { return *client_; }
  void Activate(xcb_window_t box) {
    finder_->BringToFront(box);
    EXPECT_TRUE(TestClient::WaitFor([&] { return finder_->GetForegroundWindow() == box; }));
  }
  CommandResult Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunCommand(args, std::chrono::seconds(10), "", {"DISPLAY=" + server_->Display()});
  }
};

struct CloseCase {
  const char* name;
  // Closes the box `window` of size `box`.
  std::function<void(MessageBoxTest&, xcb_window_t, const ScreenBox&)> close;
};

class MessageBoxCloseTest : public MessageBoxTest,
                            public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MessageBoxCloseTest, ClosesAndReturns) {
  caption_in_use_ = std::string("Version Info ") + GetParam().name;
  const xcb_window_t box = Show(caption_in_use_);
  ASSERT_NE(box, 0u) << "the box did not appear";
  const auto rect = finder_->GetClientRect(box);
  ASSERT_TRUE(rect.has_value());
  GetParam().close(*this, box, *rect);
  EXPECT_TRUE(WaitClosed()) << "the box stayed open";
  EXPECT_TRUE(TestClient::WaitFor([&] { return !client_->Exists(box); }))
      << "the window is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MessageBoxCloseTest,
    ::testing::Values(CloseCase{"Return",
                                [](MessageBoxTest& t, xcb_window_t w, const ScreenBox&) {
                                  // Typed on the keyboard (XTEST) into the box, once it is active.
                                  t.Activate(w);
                                  t.Xdotool({"key", "Return"});
                                }},
                      CloseCase{"KeypadEnter",
                                [](MessageBoxTest& t, xcb_window_t w, const ScreenBox&) {
                                  ASSERT_TRUE(t.Client().SendKey(w, kKeypadEnter));
                                }},
                      CloseCase{"Escape",
                                [](MessageBoxTest& t, xcb_window_t w, const ScreenBox&) {
                                  // Sent to the window (SendEvent), whatever has the focus.
                                  ASSERT_TRUE(t.Client().SendKey(w, kEscape));
                                }},
                      CloseCase{"OkButton",
                                [](MessageBoxTest& t, xcb_window_t, const ScreenBox& r) {
                                  // The OK button sits at the bottom in the middle.
                                  const int x = (r.Left + r.Right) / 2;
                                  const int y = r.Bottom - 16 - 13;
                                  t.Xdotool({"mousemove", "--sync", std::to_string(x),
                                             std::to_string(y)});
                                  t.Xdotool({"click", "1"});
                                }},
                      CloseCase{"WindowManager",
                                [](MessageBoxTest& t, xcb_window_t w, const ScreenBox&) {
                                  // The window manager turns this into WM_DELETE_WINDOW.
                                  t.Client().RequestClose(w);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBoxTest, OtherKeysAndClicksLeaveItOpen) {
  caption_in_use_ = "Glimmerstroke stays";
  const xcb_window_t box = Show(caption_in_use_, MessageIcon::Warning);
  ASSERT_NE(box, 0u);
  const auto rect = finder_->GetClientRect(box);
  ASSERT_TRUE(rect.has_value());
  for (uint32_t key : {kLetterA, kSpace, kTab}) EXPECT_TRUE(client_->SendKey(box, key));
  Xdotool({"mousemove", "--sync", std::to_string(rect->Left + 3), std::to_string(rect->Top + 3)});
  Xdotool({"click", "1"});
  client_->Sync();
  // Give the box time to act on what it got; it must still be there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done_.load());
  EXPECT_TRUE(client_->Exists(box));
  EXPECT_TRUE(client_->SendKey(box, kEscape));
  EXPECT_TRUE(WaitClosed());
}

TEST_F(MessageBoxTest, ShowsCaptionTextAndIsADialog) {
  caption_in_use_ = "Glimmerstroke caption";
  const xcb_window_t box = Show(caption_in_use_, MessageIcon::Warning);
  ASSERT_NE(box, 0u);
  const auto name = client_->PropertyBytes(box, XCB_ATOM_WM_NAME);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->second, caption_in_use_);
  const auto type = client_->Property32(box, "_NET_WM_WINDOW_TYPE");
  ASSERT_TRUE(type && !type->empty());
  EXPECT_EQ((*type)[0], client_->Atom("_NET_WM_WINDOW_TYPE_DIALOG"));
  const auto protocols = client_->Property32(box, "WM_PROTOCOLS");
  ASSERT_TRUE(protocols && !protocols->empty());
  EXPECT_EQ((*protocols)[0], client_->Atom("WM_DELETE_WINDOW"));

  // Text is drawn above the button: dark pixels on the white box.
  const auto rect = finder_->GetClientRect(box);
  ASSERT_TRUE(rect.has_value());
  finder_->BringToFront(box);
  int dark = 0;
  TestClient::WaitFor([&] {
    CaptureBitmap image;
    image.Reset(rect->Right - rect->Left, rect->Bottom - rect->Top - 50, 24);
    if (!finder_->CopyScreen(rect->Left, rect->Top, image, false)) return false;
    dark = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) dark += image.PixelAt(x, y).Red < 100;
    }
    return dark > 100;
  });
  EXPECT_GT(dark, 100) << "no text drawn";
  EXPECT_TRUE(client_->SendKey(box, kEscape));
  EXPECT_TRUE(WaitClosed());
}

}  // namespace
}  // namespace glim::test
