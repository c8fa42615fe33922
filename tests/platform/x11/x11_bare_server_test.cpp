// The backend on X servers without a window manager, and on other depths:
// the fallbacks of every window service.
#include <gtest/gtest.h>

#include <memory>

#include "platform/x11/x11_desktop.h"
#include "tests/platform/x11/x_fixture.h"

namespace glim::test {
namespace {

using Spec = TestClient::WindowSpec;

// One server without a window manager for the whole suite.
constexpr ScreenSpec kBareScreen{800, 600, 24, false};

// Every test gets its own X11Desktop, with its own connection, while the server is shared by the
// suite. State a test leaves on the root window is therefore seen by the tests after it.
class BareServerTest : public SuiteServerTest<kBareScreen> {
 protected:
  void SetUp() override {
    SuiteServerTest::SetUp();
    // Without a client the lines below would dereference null, so setup stops here and desktop_
    // stays empty.
    if (!client_) return;
    // The expected values in this suite hold only without a window manager, which would frame
    // windows and publish a work area of its own.
    ASSERT_FALSE(client_->WindowManagerRuns());
    desktop_ = std::make_unique<X11Desktop>(server_->Display());
    std::string problem;
    ASSERT_TRUE(desktop_->ConnectDisplay(&problem)) << problem;
  }

  std::unique_ptr<X11Desktop> desktop_;
};

TEST_F(BareServerTest, WorkAreaIsTheWholeScreenWithoutAWindowManager) {
  EXPECT_EQ(desktop_->GetScreenSize().Width, 800);
  EXPECT_EQ(desktop_->GetWorkArea(), (ScreenBox{0, 0, 800, 600}));
}

// _NET_WORKAREA holds x, y, width and height for each desktop, and _NET_CURRENT_DESKTOP picks the
// group of four. ScreenBox holds edges instead, so {0, 30, 800, 570} becomes bottom 30 + 570 =
// 600. With desktop 1 the second group counts: left 40, right 40 + 760 = 800. An index past the
// list falls back to the first group, and a list that is too short or out of range to the whole
// screen.
TEST_F(BareServerTest, WorkAreaOfTheCurrentDesktopAndBadValues) {
  struct Case {
    const char* name;
    std::vector<uint32_t> workarea;
    std::vector<uint32_t> current;  // empty: not set
    ScreenBox want;
  };
  const Case cases[] = {
      {"one desktop", {0, 30, 800, 570}, {}, {0, 30, 800, 600}},
      {"second desktop", {0, 0, 800, 600, 40, 0, 760, 600}, {1}, {40, 0, 800, 600}},
      {"current beyond the list", {0, 30, 800, 570}, {5}, {0, 30, 800, 600}},
      {"too short", {0, 30}, {}, {0, 0, 800, 600}},
      {"beyond 16 bits", {0, 0, 0x10000, 600}, {}, {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    client_->SetProperty32(client_->Root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL, c.workarea);
    if (!c.current.empty()) {
      client_->SetProperty32(client_->Root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, c.current);
    }
    const ScreenBox have = desktop_->GetWorkArea();
    EXPECT_EQ(have, c.want) << c.name << ": have " << BoxText(have) << " want " << BoxText(c.want);
    // Both properties sit on the root of the shared server. Left behind, they would leak into the
    // next case, where an empty `current` means the property is absent, and into other tests.
    xcb_delete_property(client_->Get(), client_->Root(), client_->Atom("_NET_WORKAREA"));
    xcb_delete_property(client_->Get(), client_->Root(), client_->Atom("_NET_CURRENT_DESKTOP"));
    client_->Sync();
  }
}

TEST_F(BareServerTest, FindsTopmostRootChildByTitle) {
  Spec spec;
  spec.Title = "glim bare twin";
  spec.X = 10;
  const xcb_window_t lower = client_->CreateWindow(spec);
  // The twins do not overlap (10 to 110 and 200 to 300), so only the stacking order can decide
  // between them. A new window starts on top of its siblings.
  spec.X = 200;
  const xcb_window_t upper = client_->CreateWindow(spec);
  EXPECT_EQ(desktop_->FindWindowByTitle("glim bare twin"), upper);
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(client_->Get(), lower, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  client_->Sync();
  EXPECT_EQ(desktop_->FindWindowByTitle("glim bare twin"), lower);
  // A title that is only the beginning of a window's title must not match.
  EXPECT_EQ(desktop_->FindWindowByTitle("glim bare"), kNoWindow);
}

TEST_F(BareServerTest, FrameIsTheTopLevelWithItsBorder) {
  Spec spec;
  spec.Title = "glim bordered";
  spec.X = 30;
  spec.Y = 40;
  spec.Width = 100;
  spec.Height = 50;
  spec.BorderWidth = 5;
  const xcb_window_t window = client_->CreateWindow(spec);
  // X places a window by the outer corner of its border, and its size leaves the border out. The
  // frame is thus 100 + 2 * 5 wide, from 30 to 140, and the client starts 5 further in, at 35.
  EXPECT_EQ(desktop_->GetWindowRect(window), (ScreenBox{30, 40, 140, 100}));
  EXPECT_EQ(desktop_->GetClientRect(window), (ScreenBox{35, 45, 135, 95}));
}

TEST_F(BareServerTest, ClientInsideAFrameOfAnotherWindowManager) {
  // What a reparenting window manager without EWMH leaves: a frame below the
  // root holding the client, which carries WM_STATE.
  Spec frame_spec;
  frame_spec.Title = "";
  // With neither title property on the frame, the search can only succeed by descending to the
  // inner window.
  frame_spec.SetNetWmName = frame_spec.SetWmName = false;
  frame_spec.X = 100;
  frame_spec.Y = 80;
  frame_spec.Width = 220;
  frame_spec.Height = 170;
  const xcb_window_t frame = client_->CreateWindow(frame_spec);
  const xcb_window_t inner = xcb_generate_id(client_->Get());
  // The position is relative to the frame, so the client lands at (100 + 10, 80 + 20) on the root
  // and ends at (310, 240).
  xcb_create_window(client_->Get(), XCB_COPY_FROM_PARENT, inner, frame, 10, 20, 200, 140, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::string title = "glim framed client";
  xcb_change_property(client_->Get(), XCB_PROP_MODE_REPLACE, inner, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());
  // The property's type is WM_STATE as well; the values are NormalState and no icon window.
  client_->SetProperty32(inner, "WM_STATE", client_->Atom("WM_STATE"), {1, 0});
  xcb_map_window(client_->Get(), inner);
  client_->Sync();

  EXPECT_EQ(desktop_->FindWindowByTitle(title), inner);
  EXPECT_EQ(desktop_->GetWindowRect(inner), (ScreenBox{100, 80, 320, 250}));
  EXPECT_EQ(desktop_->GetClientRect(inner), (ScreenBox{110, 100, 310, 240}));
  // Focus on the frame still names the client.
  client_->Focus(frame);
  EXPECT_EQ(desktop_->GetForegroundWindow(), inner);
}

TEST_F(BareServerTest, ActiveWindowFollowsTheFocusWithoutEwmh) {
  Spec spec;
  spec.Title = "glim focused";
  const xcb_window_t window = client_->CreateWindow(spec);
  const xcb_window_t child = xcb_generate_id(client_->Get());
  xcb_create_window(client_->Get(), XCB_COPY_FROM_PARENT, child, window, 5, 5, 20, 20, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  // The X server refuses the focus to a window that is not viewable, so the child has to be mapped
  // first.
  xcb_map_window(client_->Get(), child);
  client_->Sync();
  client_->Focus(child);
  EXPECT_EQ(desktop_->GetForegroundWindow(), window) << "the top-level of the focus";
  // PointerRoot is a focus mode and not a real window, so there is no top-level to report.
  xcb_set_input_focus(client_->Get(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                      XCB_CURRENT_TIME);
  client_->Sync();
  EXPECT_EQ(desktop_->GetForegroundWindow(), kNoWindow);
}

TEST_F(BareServerTest, ClientSideShadowIsNotPartOfTheFrame) {
  Spec spec;
  spec.Title = "glim csd";
  spec.X = 50;
  spec.Y = 60;
  spec.Width = 300;
  spec.Height = 200;
  const xcb_window_t window = client_->CreateWindow(spec);
  // The order is left, right, top, bottom. The shadow is part of the window, so the extents shrink
  // the frame: left 50 + 10 = 60, top 60 + 6 = 66, right 350 - 12 = 338, bottom 260 - 20 = 240.
  // The client box stays the whole window.
  client_->SetProperty32(window, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {10, 12, 6, 20});
  EXPECT_EQ(desktop_->GetWindowRect(window), (ScreenBox{60, 66, 338, 240}));
  EXPECT_EQ(desktop_->GetClientRect(window), (ScreenBox{50, 60, 350, 260}));
}

TEST_F(BareServerTest, FrameExtentsWidenTheClient) {
  Spec spec;
  spec.Title = "glim extents";
  spec.X = 50;
  spec.Y = 60;
  spec.Width = 300;
  spec.Height = 200;
  const xcb_window_t window = client_->CreateWindow(spec);
  // The order is the same as for the shadow, but these extents lie outside the window and are
  // added: left 50 - 4 = 46, top 60 - 22 = 38, right 350 + 5 = 355, bottom 260 + 6 = 266.
  client_->SetProperty32(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {4, 5, 22, 6});
  EXPECT_EQ(desktop_->GetWindowRect(window), (ScreenBox{46, 38, 355, 266}));
  // Garbage extents are cut to a sane size rather than overflowing.
  client_->SetProperty32(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {0xffffffffu, 0, 0, 0});
  const auto box = desktop_->GetWindowRect(window);
  ASSERT_TRUE(box.has_value());
  // Read as a signed number the extent would be -1 and move the left edge to 51, so this also
  // catches a wrong sign. The right extent is 0, which leaves that edge at 350.
  EXPECT_LT(box->Left, 50);
  EXPECT_EQ(box->Right, 350);
}

// A 16-bit screen: pixels in 5-6-5 come back as full 8-bit colours.
TEST(DepthSixteenTest, CopiesAndReportsSixteenBitPixels) {
  XServer server;
  if (!server.StartForTest(320, 240, 16, false)) return;
  TestClient client(server.Display());
  ASSERT_TRUE(client.Ok());
  X11Desktop desktop(server.Display());
  std::string problem;
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  EXPECT_EQ(desktop.GetDisplayBitsPerPixel(), 16);
  // Channels at full value show whether the narrow fields are widened properly: 31 shifted left by
  // 3 gives only 248, and 63 shifted by 2 only 252, not 255.
  const RgbColor colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
  int x = 0;
  for (const RgbColor color : colors) {
    Spec spec;
    spec.Title = "glim sixteen";
    spec.X = x;
    spec.Y = 0;
    spec.Width = 20;
    spec.Height = 10;
    spec.Color = color;
    client.CreateWindow(spec);
    x += 20;
  }
  CaptureBitmap image;
  image.Reset(100, 10, 24);
  ASSERT_TRUE(desktop.CopyScreen(0, 0, image, false));
  for (int i = 0; i < 5; ++i) {
    // Samples the middle of each 20 pixel square, at x = 10, 30, 50, 70 and 90.
    const RgbColor have = image.PixelAt(i * 20 + 10, 5);
    EXPECT_EQ(have, colors[i]) << "have " << ColorText(have) << " want " << ColorText(colors[i]);
  }
}

// A screen of many shared-memory strips: more than the ring of strips under
// way at once, so every slot is reused and each strip must land in its rows.
TEST(TallScreenTest, EveryStripLandsInItsRows) {
  constexpr int kWidth = 1024, kHeight = 5000, kBand = 100;  // 4 KiB rows: ~20 strips
  XServer server;
  if (!server.StartForTest(kWidth, kHeight, 24, false)) return;
  TestClient client(server.Display());
  ASSERT_TRUE(client.Ok());
  X11Desktop desktop(server.Display());
  std::string problem;
  ASSERT_TRUE(desktop.ConnectDisplay(&problem)) << problem;
  // The 50 bands differ in red, from 0 to 49 * 5 = 245, so no value wraps in uint8_t and rows
  // taken from another band show up as a wrong colour.
  auto band_color = [](int band) {
    return RgbColor{static_cast<uint8_t>(band * 5), static_cast<uint8_t>(255 - band * 5),
                    static_cast<uint8_t>(band % 2 ? 200 : 40)};
  };
  for (int band = 0; band < kHeight / kBand; ++band) {
    Spec spec;
    spec.Title = "glim band";
    spec.X = 0;
    spec.Y = band * kBand;
    spec.Width = kWidth;
    spec.Height = kBand;
    spec.Color = band_color(band);
    client.CreateWindow(spec);
  }
  ASSERT_TRUE(TestClient::WaitFor(
      [&] { return client.ScreenPixel(5, kHeight - 5) == band_color(kHeight / kBand - 1); }));
  // Twice: the second copy reuses the segment the first one made.
  for (int copy = 0; copy < 2; ++copy) {
    // A fresh bitmap for each pass, so the second cannot succeed on pixels left by the first.
    CaptureBitmap image;
    // Starting at (3, 7), this size reaches exactly the right and bottom edges of the screen.
    image.Reset(kWidth - 3, kHeight - 7, 24);
    ASSERT_TRUE(desktop.CopyScreen(3, 7, image, false));
    // Steps of 37 rows hit every 100 row band at least twice, at changing offsets within it.
    for (int y = 0; y < image.Height(); y += 37) {
      // Image row y shows screen row y + 7: row 111 is screen row 118, which lies in band 1.
      const RgbColor want = band_color((y + 7) / kBand);
      for (int x : {0, 500, image.Width() - 1}) {
        ASSERT_EQ(image.PixelAt(x, y), want)
            << "copy " << copy << " at (" << x << ", " << y << "): have "
            << ColorText(image.PixelAt(x, y)) << " want " << ColorText(want);
      }
    }
  }
}

}  // namespace
}  // namespace glim::test
