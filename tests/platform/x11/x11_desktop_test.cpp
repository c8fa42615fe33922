/*
 * Checks an X11 desktop object against a live 1024x768 server: screen metrics, work area, window
 * lookup, activation, rectangles, pixel copying and cursor drawing. In most tests client_ sets up
 * windows, properties or the pointer, and desktop_ is then asked what it sees, so the two sides
 * check each other. Work area, stacking and activation may change some time after the request, so
 * those checks poll with WaitFor. Boxes are left, top, right, bottom, with right and bottom one
 * past the last pixel.
 */
#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/platform/x11/x_fixture.h"
#include "tests/support/process.h"

namespace glim::test {
namespace {

using Spec = TestClient::WindowSpec;

TEST_F(SharedXTest, ScreenSizeAndDepthAreThoseOfTheServer) {
  const ScreenSize size = desktop_->GetScreenSize();
  EXPECT_EQ(size.Width, 1024);
  EXPECT_EQ(size.Height, 768);
  // Depth 24 is stored in 32-bit pixels.
  EXPECT_EQ(desktop_->GetDisplayBitsPerPixel(), 32);
  // At this depth a pixel holds its colour directly, so there is no colormap to report.
  EXPECT_TRUE(desktop_->GetSystemPalette().empty());
}

// One panel and the work area it must leave. The strut follows the order of _NET_WM_STRUT_PARTIAL:
// four edge widths, then a start and end for the left, right, top and bottom edge, with inclusive
// ends, hence 1023 and 767.
struct StrutCase {
  const char* name;
  std::array<uint32_t, 12> strut;  // left, right, top, bottom, then the ranges
  ScreenBox want;
};

class WorkAreaTest : public SharedXTest, public ::testing::WithParamInterface<StrutCase> {};

// Runs once per StrutCase on the shared server, so each run must give the full work area back
// before the next one starts.
TEST_P(WorkAreaTest, ShrinksByThePanelStrut) {
  const StrutCase& c = GetParam();
  ASSERT_EQ(desktop_->GetWorkArea(), (ScreenBox{0, 0, 1024, 768})) << "no panel yet";
  Spec panel;
  panel.Title = std::string("panel ") + c.name;
  panel.Dock = true;
  // The window is 1024x40 in each case, even for left60 and top25, so the expected areas follow
  // from the strut and not from the window's own size.
  panel.Width = 1024;
  panel.Height = 40;
  panel.StrutPartial.assign(c.strut.begin(), c.strut.end());
  const xcb_window_t window = client_->CreateWindow(panel);
  ScreenBox have;
  // The lambda stores each reading in have, so the check below compares and prints the last one
  // even when the wait runs out.
  TestClient::WaitFor([&] { return (have = desktop_->GetWorkArea()) == c.want; });
  EXPECT_EQ(have, c.want) << "have " << BoxText(have) << " want " << BoxText(c.want);
  client_->Destroy(window);
  // Waits until the panel's space is given back; otherwise the next case could fail its "no panel
  // yet" check.
  TestClient::WaitFor([&] { return desktop_->GetWorkArea() == ScreenBox{0, 0, 1024, 768}; });
}

// Worked through: bottom40 reserves 40 rows, so the bottom edge moves from 768 to 728; top25 moves
// the top edge to 25, and left60 moves the left edge to 60.
INSTANTIATE_TEST_SUITE_P(
    Panels, WorkAreaTest,
    ::testing::Values(
        StrutCase{"bottom40", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1023}, {0, 0, 1024, 728}},
        StrutCase{"top25", {0, 0, 25, 0, 0, 0, 0, 0, 0, 1023, 0, 0}, {0, 25, 1024, 768}},
        StrutCase{"left60", {60, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0}, {60, 0, 1024, 768}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedXTest, FindsWindowsByTheirExactTitleBytes) {
  struct Case {
    const char* name;
    std::string title;
    bool net_wm_name;
    bool wm_name;
  };
  // The high bytes title is not valid UTF-8 (it holds 0xff and a lone 0x80), so it is found only
  // if titles are compared as raw bytes. The last two cases set one of the two name properties,
  // and either alone must be enough.
  const Case cases[] = {
      {"plain", "glim find plain", true, true},
      {"blanks and tab", "  glim  find\twith blanks ", true, true},
      {"high bytes", std::string("glim \xff\x01\x80\xc3\xa9 bytes"), true, true},
      {"wm name only", "glim legacy WM_NAME only", false, true},
      {"net name only", "glim _NET_WM_NAME only", true, false},
  };
  for (const auto& c : cases) {
    Spec spec;
    spec.Title = c.title;
    spec.SetNetWmName = c.net_wm_name;
    spec.SetWmName = c.wm_name;
    spec.X = 50;
    spec.Y = 60;
    const xcb_window_t window = client_->CreateWindow(spec);
    EXPECT_EQ(desktop_->FindWindowByTitle(c.title), window) << c.name;
    client_->Destroy(window);
  }
}

TEST_F(SharedXTest, TitleMustMatchWhollyAndNetWmNameWins) {
  Spec spec;
  spec.Title = "glim Report 2024";
  spec.WmNameOverride = "glim legacy name";
  const xcb_window_t window = client_->CreateWindow(spec);
  // Must hold first: the misses below prove nothing unless the window can be found by its full
  // title.
  ASSERT_EQ(desktop_->FindWindowByTitle("glim Report 2024"), window);
  // In turn: a prefix, another letter case, a trailing blank, a missing first letter, and the
  // WM_NAME text that _NET_WM_NAME overrides.
  const char* misses[] = {"glim Report",     "glim report 2024", "glim Report 2024 ",
                          "lim Report 2024", "glim legacy name", ""};
  for (const char* miss : misses) {
    EXPECT_EQ(desktop_->FindWindowByTitle(miss), kNoWindow) << "title '" << miss << "'";
  }
}

TEST_F(SharedXTest, SameTitleGivesTheTopmostWindow) {
  Spec spec;
  spec.Title = "glim twin";
  spec.X = 100;
  const xcb_window_t lower = client_->CreateWindow(spec);
  spec.X = 300;
  const xcb_window_t upper = client_->CreateWindow(spec);
  ASSERT_NE(lower, upper);
  // The window created last starts on top of the stack, so it is the one found until the other is
  // raised.
  EXPECT_EQ(desktop_->FindWindowByTitle("glim twin"), upper);
  desktop_->BringToFront(lower);
  EXPECT_TRUE(TestClient::WaitFor([&] {
    return desktop_->FindWindowByTitle("glim twin") == lower;
  })) << "raising the lower window should make it the one found";
}

TEST_F(SharedXTest, BringToFrontMakesTheWindowActive) {
  Spec spec;
  spec.Title = "glim activate me";
  const xcb_window_t first = client_->CreateWindow(spec);
  spec.Title = "glim other";
  const xcb_window_t second = client_->CreateWindow(spec);
  desktop_->BringToFront(second);
  // Makes the other window active first, so that the later switch to first is a real change and
  // not a state it already had.
  ASSERT_TRUE(TestClient::WaitFor([&] { return desktop_->GetForegroundWindow() == second; }));
  desktop_->BringToFront(first);
  EXPECT_TRUE(TestClient::WaitFor([&] { return desktop_->GetForegroundWindow() == first; }))
      << "have " << desktop_->GetForegroundWindow() << " want " << first;
  // The window manager agrees, as another tool sees it.
  const CommandResult active = RunCommand({"xdotool", "getactivewindow"});
  // The cross-check is skipped when xdotool cannot be started or fails; stoul ignores the newline
  // after the printed id.
  if (active.Started && active.ExitStatus == 0) {
    EXPECT_EQ(std::stoul(active.Out), first);
  }
}

TEST_F(SharedXTest, ClientAndFrameRectangles) {
  Spec spec;
  spec.Title = "glim decorated";
  spec.X = 100;
  spec.Y = 120;
  spec.Width = 300;
  spec.Height = 200;
  const xcb_window_t window = client_->CreateWindow(spec);
  const auto client = desktop_->GetClientRect(window);
  ASSERT_TRUE(client.has_value());
  // The requested position is that of the client area, not of the frame: 100 + 300 = 400 and 120 +
  // 200 = 320.
  EXPECT_EQ(*client, (ScreenBox{100, 120, 400, 320})) << BoxText(*client);
  const auto frame = desktop_->GetWindowRect(window);
  const auto wm_frame = client_->TopLevelBox(window);
  ASSERT_TRUE(frame && wm_frame);
  // The window manager's frame window, seen from the tree.
  const ScreenBox want{wm_frame->Left, wm_frame->Top, wm_frame->Left + wm_frame->Width,
                       wm_frame->Top + wm_frame->Height};
  EXPECT_EQ(*frame, want) << "have " << BoxText(*frame) << " want " << BoxText(want);
  // Only the top comparison is strict, since a title bar is required while side and bottom borders
  // may have no width.
  EXPECT_TRUE(frame->Top < client->Top && frame->Left <= client->Left &&
              frame->Right >= client->Right && frame->Bottom >= client->Bottom)
      << "the frame has a title bar above the client: " << BoxText(*frame);

  spec.Title = "glim undecorated";
  spec.Undecorated = true;
  spec.X = 500;
  const xcb_window_t bare = client_->CreateWindow(spec);
  // Two empty results would also compare equal; the next line rules that out by naming the
  // rectangle.
  EXPECT_EQ(desktop_->GetWindowRect(bare), desktop_->GetClientRect(bare));
  EXPECT_EQ(desktop_->GetClientRect(bare), (ScreenBox{500, 120, 800, 320}));
}

TEST_F(SharedXTest, MaximizedNeedsBothDirections) {
  Spec spec;
  spec.Title = "glim maximized";
  spec.Maximized = true;
  const xcb_window_t maximized = client_->CreateWindow(spec);
  EXPECT_TRUE(desktop_->IsMaximized(maximized));
  const auto frame = desktop_->GetWindowRect(maximized);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, desktop_->GetWorkArea()) << "a maximized frame fills the work area";

  spec.Title = "glim normal";
  // spec is reused, so the flag has to be cleared or this window would start maximized too.
  spec.Maximized = false;
  const xcb_window_t normal = client_->CreateWindow(spec);
  EXPECT_FALSE(desktop_->IsMaximized(normal));
  // Only one direction is not maximized.
  client_->SetProperty32(normal, "_NET_WM_STATE", XCB_ATOM_ATOM,
                         {client_->Atom("_NET_WM_STATE_MAXIMIZED_VERT")});
  // The state now names the vertical direction alone; the horizontal atom is missing, so the
  // answer stays false.
  EXPECT_FALSE(desktop_->IsMaximized(normal));
}

TEST_F(SharedXTest, WindowPartlyOffTheScreenKeepsItsRectangle) {
  Spec spec;
  spec.Title = "glim off left";
  spec.X = -50;
  spec.Y = 600;
  spec.Width = 200;
  spec.Height = 250;
  spec.Undecorated = true;
  const xcb_window_t window = client_->CreateWindow(spec);
  // Coordinates are signed and not clipped to the screen: -50 + 200 = 150 on the right, and 600 +
  // 250 = 850 lies below the screen's 768 rows.
  EXPECT_EQ(desktop_->GetClientRect(window), (ScreenBox{-50, 600, 150, 850}));
  EXPECT_EQ(desktop_->GetWindowRect(window), (ScreenBox{-50, 600, 150, 850}));
}

TEST_F(SharedXTest, CopiedPixelsAreWhatTheWindowShows) {
  Spec spec;
  spec.Title = "glim pattern";
  // Position and size are odd numbers, so an error in row stride or offset would show up as
  // shifted pixels.
  spec.X = 211;
  spec.Y = 157;
  spec.Width = 301;
  spec.Height = 203;
  spec.Undecorated = true;
  spec.Pattern = PatternPixel;
  const xcb_window_t window = client_->CreateWindow(spec);
  // The copy reads the screen and not the window, so a window lying above this one would end up in
  // the image.
  desktop_->BringToFront(window);
  client_->Sync();
  const auto client = desktop_->GetClientRect(window);
  ASSERT_TRUE(client.has_value());
  CaptureBitmap image;
  image.Reset(spec.Width, spec.Height, 24);
  ASSERT_TRUE(desktop_->CopyScreen(client->Left, client->Top, image, false));
  int wrong = 0;
  for (int y = 0; y < spec.Height; ++y) {
    for (int x = 0; x < spec.Width; ++x) {
      const RgbColor have = image.PixelAt(x, y);
      const RgbColor want = PatternPixel(x, y);
      // The count rises only on a mismatch; the first five are printed, and the total is checked
      // after the loops.
      if (have != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " have " << ColorText(have) << " want "
                      << ColorText(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SharedXTest, OnlyTheOnScreenPartIsCopied) {
  Spec spec;
  spec.Title = "glim corner";
  spec.X = 0;
  spec.Y = 0;
  spec.Width = 64;
  spec.Height = 48;
  spec.Undecorated = true;
  spec.Pattern = PatternPixel;
  const xcb_window_t window = client_->CreateWindow(spec);
  desktop_->BringToFront(window);
  client_->Sync();
  // Fills the image before each copy. Pixels that lie off the screen must still hold it
  // afterwards.
  const RgbColor marker{1, 2, 3};
  struct Case {
    const char* name;
    int left, top, width, height;
  };
  // For "left and above", image pixel (10, 7) is screen (0, 0), so columns 0 to 9 and rows 0 to 6
  // keep the marker. For "right and below", 24 columns and 18 rows are on the screen.
  const Case cases[] = {
      {"left and above", -10, -7, 40, 30},    {"whole screen and more", -3, -2, 1030, 772},
      {"right and below", 1000, 750, 50, 40}, {"wholly off", 2000, 10, 20, 20},
      {"wholly above", 10, -50, 20, 20},
  };
  for (const auto& c : cases) {
    CaptureBitmap image;
    image.Reset(c.width, c.height, 24);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) image.SetPixel(x, y, marker);
    }
    // The copy must report success even for the cases where no pixel is on the screen.
    ASSERT_TRUE(desktop_->CopyScreen(c.left, c.top, image, false)) << c.name;
    // The screen as plain GetImage sees it, for comparison.
    const auto screen = client_->ScreenPixels(0, 0, 1024, 768);
    ASSERT_TRUE(screen.has_value());
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int sx = c.left + x, sy = c.top + y;
        const bool on_screen = sx >= 0 && sy >= 0 && sx < 1024 && sy < 768;
        RgbColor want = marker;
        if (on_screen) {
          // Inside the window the known pattern is expected, so the two screen readings cannot
          // agree on the same mistake there; elsewhere the second reading decides, stored row by
          // row, 1024 pixels each.
          want = sx < spec.Width && sy < spec.Height ? PatternPixel(sx, sy)
                                                     : (*screen)[sy * 1024 + sx];
        }
        const RgbColor have = image.PixelAt(x, y);
        if (have != want && ++wrong <= 3) {
          ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " have " << ColorText(have)
                        << " want " << ColorText(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST_F(SharedXTest, CursorAtThePointerIsDrawnAroundItsHotSpot) {
  client_->WarpPointer(123, 234);
  const auto at = desktop_->GetCursorPosition();
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->X, 123);
  EXPECT_EQ(at->Y, 234);
  // Drawn into a black image whose (0, 0) is screen (91, 202): the hot spot
  // lands on (32, 32), so the cursor's visible pixels lie near there.
  CaptureBitmap image;
  // The count below takes each non-black pixel as drawn, so it relies on Reset leaving the image
  // black.
  image.Reset(64, 64, 24);
  desktop_->DrawCursor(image, *at, 91, 202);
  int changed = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) changed += image.PixelAt(x, y) == RgbColor{0, 0, 0} ? 0 : 1;
  }
  EXPECT_GT(changed, 0) << "a cursor with no visible pixel";
  // Drawn wholly outside the image: nothing changes, nothing breaks.
  CaptureBitmap small;
  small.Reset(4, 4, 24);
  // With the image's origin at screen (1000, 1000), the hot spot falls at (-877, -766), far
  // outside the 4x4 pixels.
  desktop_->DrawCursor(small, *at, 1000, 1000);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(small.PixelAt(x, y), (RgbColor{0, 0, 0}));
  }
  client_->WarpPointer(900, 10);
  // A second position shows that the pointer is queried anew and not remembered.
  EXPECT_EQ(desktop_->GetCursorPosition()->X, 900);
}

TEST_F(SharedXTest, WindowThatVanishesAfterLookup) {
  Spec spec;
  spec.Title = "glim vanishing";
  const xcb_window_t window = client_->CreateWindow(spec);
  const WindowId found = desktop_->FindWindowByTitle("glim vanishing");
  ASSERT_EQ(found, window);
  // found now names a window that is gone. The calls below must turn the server's errors into
  // empty answers and leave the connection usable.
  client_->Destroy(window);
  EXPECT_FALSE(desktop_->GetWindowRect(found).has_value());
  EXPECT_FALSE(desktop_->GetClientRect(found).has_value());
  EXPECT_FALSE(desktop_->IsMaximized(found));
  desktop_->BringToFront(found);
  CaptureBitmap image;
  image.Reset(10, 10, 24);
  // Copying the screen involves no window id, so it must still succeed after the failed requests.
  EXPECT_TRUE(desktop_->CopyScreen(0, 0, image, false));
  EXPECT_EQ(desktop_->FindWindowByTitle("glim vanishing"), kNoWindow);
  EXPECT_EQ(desktop_->GetScreenSize().Width, 1024) << "the connection survives";
}

TEST_F(SharedXTest, NoWindowAndForeignIdsAnswerNothing) {
  // Besides kNoWindow: an id beyond the 29 bits X gives to resource ids, and one that does not fit
  // in 32 bits and would become 0 if cut down.
  const WindowId ids[] = {kNoWindow, 0x7fffffff, WindowId{1} << 40};
  for (WindowId id : ids) {
    EXPECT_FALSE(desktop_->GetWindowRect(id).has_value()) << id;
    EXPECT_FALSE(desktop_->GetClientRect(id).has_value()) << id;
    EXPECT_FALSE(desktop_->IsMaximized(id)) << id;
    desktop_->BringToFront(id);
  }
  EXPECT_EQ(desktop_->GetScreenSize().Width, 1024) << "the connection survives";
}

}  // namespace
}  // namespace glim::test
