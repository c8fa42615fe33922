/*
 * Checks what a grab puts into the bitmap, which outcome it reports and how the mouse cursor is
 * blended in. Each test scripts a TestDesktop, sets the area and cursor switch in the job
 * settings, calls GrabScreen and compares image pixels with ScreenPixel at the area's origin plus
 * the offset. One test also takes the grab in its two steps, AllocateGrab and then
 * CopyGrabbedRows, in that order because the second fills the image the first prepared.
 */
#include "capture/screen_grab.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/cursor_overlay.h"
#include "tests/support/test_desktop.h"

namespace glim {
namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// A 3x2 cursor, hot spot (1, 1): opaque white, except a half-transparent red
// (premultiplied 0x80800000) at (0, 0) and a transparent pixel at (2, 1).
TestDesktop::ScriptedCursor SmallCursor(int32_t x, int32_t y) {
  TestDesktop::ScriptedCursor scripted;
  scripted.At = CursorPoint{x, y};
  CursorImage& c = scripted.Image;
  c.HotX = 1;
  c.HotY = 1;
  c.Width = 3;
  c.Height = 2;
  // Pixels run row by row, three to a row, so index 4 is the hot spot (1, 1) and index 5 the
  // transparent (2, 1).
  c.Argb = {0x80800000, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, 0};
  return scripted;
}

TEST(GrabScreen, CopiesTheOnScreenPartAndLeavesTheRestBlack) {
  TestDesktop desktop;
  JobSettings settings;
  // Only columns 1020 to 1023 and rows 765 to 767 are on the screen. Image pixel (3, 2) is thus
  // the last real one, and (4, 2) and (3, 3) are the first black ones to its right and below.
  settings.Area = CaptureRect{1020, 765, 8, 6};
  CaptureBitmap image;
  ASSERT_EQ(GrabScreen(desktop, settings, image), GrabOutcome::Grabbed);
  ASSERT_EQ(image.Width(), 8);
  ASSERT_EQ(image.Height(), 6);
  EXPECT_EQ(image.BitsPerPixel(), 24);
  EXPECT_EQ(image.PixelAt(0, 0), desktop.ScreenPixel(1020, 765));
  EXPECT_EQ(image.PixelAt(3, 2), desktop.ScreenPixel(1023, 767));
  EXPECT_EQ(image.PixelAt(4, 2), (RgbColor{0, 0, 0}));
  EXPECT_EQ(image.PixelAt(3, 3), (RgbColor{0, 0, 0}));
  EXPECT_TRUE(image.Palette().empty());
}

TEST(GrabScreen, EmptyRectangleLeavesTheImageAsItWas) {
  TestDesktop desktop;
  JobSettings settings;
  CaptureBitmap image;
  // An 8-bit image with a marked byte shows whether the grab touched it, since a successful grab
  // would make it 24-bit.
  image.Reset(2, 2, 8);
  image.Row(0)[0] = 42;
  for (const CaptureRect area : {CaptureRect{0, 0, 0, 5}, CaptureRect{0, 0, 5, 0}}) {
    settings.Area = area;
    EXPECT_EQ(GrabScreen(desktop, settings, image), GrabOutcome::EmptyArea);
    EXPECT_EQ(image.BitsPerPixel(), 8);
    EXPECT_EQ(image.Row(0)[0], 42);
  }
  EXPECT_TRUE(desktop.Copies.empty());
}

// The display's depth is read at the grab and travels with the image, so a
// save (perhaps on another thread) never asks the display; an empty area
// still records it, for the image it leaves to be saved. The cursor choice
// goes with each copy.
TEST(GrabScreen, TheImageCarriesTheDisplayDepthAndEachCopyTheCursorChoice) {
  struct Case {
    const char* name;
    CaptureRect area;
    bool draw_cursor;
    int display_bits;
    GrabOutcome want;
  };
  const Case cases[] = {
      {"16-bit display", {0, 0, 4, 3}, false, 16, GrabOutcome::Grabbed},
      {"with the cursor", {0, 0, 4, 3}, true, 32, GrabOutcome::Grabbed},
      {"8-bit display, empty area", {0, 0, 0, 3}, false, 8, GrabOutcome::EmptyArea},
      {"depth unknown", {0, 0, 4, 3}, true, 0, GrabOutcome::Grabbed},
  };
  for (const Case& c : cases) {
    TestDesktop desktop;
    desktop.DisplayBits = c.display_bits;
    JobSettings settings;
    settings.Area = c.area;
    settings.DrawCursor = c.draw_cursor;
    CaptureBitmap image;
    EXPECT_EQ(GrabScreen(desktop, settings, image), c.want) << c.name;
    desktop.DisplayBits = 24;  // a change after the grab is not the image's
    EXPECT_EQ(image.DisplayBitsPerPixel(), c.display_bits) << c.name;
    if (c.want != GrabOutcome::Grabbed) {
      // Nothing is copied for an empty area, so the desktop is never asked about the cursor.
      EXPECT_TRUE(desktop.CursorAsked.empty()) << c.name;
      continue;
    }
    // Braces make a one-element list holding the choice; parentheses would take the bool as a
    // count.
    EXPECT_EQ(desktop.CursorAsked, std::vector<bool>{c.draw_cursor}) << c.name;
    RowGate rows;
    ASSERT_EQ(AllocateGrab(desktop, settings, image), GrabOutcome::Grabbed) << c.name;
    // AllocateGrab reads the depth anew, so the 24 set above replaces the one recorded by the
    // first grab.
    EXPECT_EQ(image.DisplayBitsPerPixel(), 24) << c.name;
    ASSERT_TRUE(CopyGrabbedRows(desktop, settings, image, rows)) << c.name;
    // One entry comes from GrabScreen and one from CopyGrabbedRows; allocating alone adds none.
    EXPECT_EQ(desktop.CursorAsked, (std::vector<bool>{c.draw_cursor, c.draw_cursor})) << c.name;
  }
}

TEST(GrabScreen, PaletteDisplayAttachesThePalette) {
  TestDesktop desktop;
  desktop.SystemPalette = {{1, 2, 3}, {4, 5, 6}};
  JobSettings settings;
  settings.Area = CaptureRect{0, 0, 2, 2};
  CaptureBitmap image;
  GrabScreen(desktop, settings, image);
  EXPECT_EQ(image.Palette(), desktop.SystemPalette);
}

TEST(GrabScreen, LostDisplayIsReported) {
  TestDesktop desktop;
  // No copy succeeds, not even the first. The area itself is valid, so the outcome can come only
  // from the failed read.
  desktop.CopiesBeforeDisplayLost = 0;
  JobSettings settings;
  settings.Area = CaptureRect{0, 0, 2, 2};
  CaptureBitmap image;
  EXPECT_EQ(GrabScreen(desktop, settings, image), GrabOutcome::ScreenUnreadable);
}

// A rectangle the bitmap cannot hold empties the image rather than leaving
// the previous capture to be saved under the new name.
TEST(GrabScreen, AreaBeyondTheLimitsEmptiesTheImage) {
  struct Case {
    const char* name;
    CaptureRect area;
  };
  // The first area has 491,520,000 pixels. The second is a single row, refused for the length of
  // its side.
  const Case cases[] = {
      {"MorePixelsThanTheLimit", {0, 0, 30000, 16384}},
      {"SideLongerThanTheLimit", {0, 0, CaptureBitmap::kMaxSide + 1, 1}},
  };
  for (const auto& c : cases) {
    TestDesktop desktop;
    // The screen is made as large as the area, so the refusal cannot come from the area lying off
    // the screen.
    desktop.Screen = ScreenSize{c.area.Width, c.area.Height};
    JobSettings settings;
    settings.Area = c.area;
    CaptureBitmap image;
    image.Reset(4, 4, 24);
    EXPECT_EQ(GrabScreen(desktop, settings, image), GrabOutcome::TooLarge) << c.name;
    EXPECT_TRUE(image.Empty()) << c.name;
    EXPECT_TRUE(desktop.Copies.empty()) << c.name;
  }
}

// The area covers columns 10 to 14 and rows 20 to 23. The test is shifted by one: the first column
// and row do not count, while one past the last does, so x from 11 to 15 and y from 21 to 24 are
// drawn.
TEST(CursorOverlay, EdgeRule) {
  const CaptureRect area{10, 20, 5, 4};
  struct Case {
    int32_t x, y;
    bool drawn;
  } cases[] = {{10, 21, false}, {11, 21, true},  {15, 24, true}, {16, 24, false},
               {11, 20, false}, {11, 25, false}, {12, 22, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(CursorInArea(c.x, c.y, area), c.drawn) << c.x << "," << c.y;
  }
}

TEST(CursorOverlay, BlendsAtTheHotSpotAndCutsAtTheEdges) {
  TestDesktop desktop;
  desktop.Screen = ScreenSize{40, 40};
  JobSettings settings;
  settings.DrawCursor = true;
  settings.Area = CaptureRect{10, 20, 5, 4};
  CaptureBitmap image;

  // At (12, 22) the hot spot lands on image pixel (2, 2).
  desktop.Cursor = SmallCursor(12, 22);
  GrabScreen(desktop, settings, image);
  const RgbColor under = desktop.ScreenPixel(11, 21);
  const RgbColor half = image.PixelAt(1, 1);
  // The red is premultiplied, so its 128 is added as it is and the screen keeps 127/255 of its
  // value; the + 127 rounds to the nearest. A background of 255 gives 128 + 127 = 255. Green has
  // nothing to add and shows the screen's share alone.
  EXPECT_EQ(half.Red, 128 + (under.Red * 127 + 127) / 255) << int(half.Red);
  EXPECT_EQ(half.Green, (under.Green * 127 + 127) / 255) << int(half.Green);
  EXPECT_EQ(image.PixelAt(2, 1), (RgbColor{255, 255, 255}));
  EXPECT_EQ(image.PixelAt(1, 2), (RgbColor{255, 255, 255}));
  EXPECT_EQ(image.PixelAt(3, 2), desktop.ScreenPixel(13, 22));  // transparent
  EXPECT_EQ(image.PixelAt(0, 0), desktop.ScreenPixel(10, 20));

  // One column past the last: only the part left of the hot spot shows.
  desktop.Cursor = SmallCursor(15, 22);
  GrabScreen(desktop, settings, image);
  const RgbColor edge_under = desktop.ScreenPixel(14, 21);
  EXPECT_EQ(image.PixelAt(4, 1).Red, 128 + (edge_under.Red * 127 + 127) / 255) << "half red";
  EXPECT_EQ(image.PixelAt(3, 1), desktop.ScreenPixel(13, 21));
  EXPECT_EQ(image.PixelAt(4, 2), (RgbColor{255, 255, 255}));

  // On the first column: not drawn at all.
  desktop.Cursor = SmallCursor(10, 22);
  GrabScreen(desktop, settings, image);
  EXPECT_EQ(image.PixelAt(0, 2), desktop.ScreenPixel(10, 22));
}

// Pixel (1, 1) is where the cursor's half-red corner would land. It must stay the screen's own,
// first with a cursor but the switch off, then with the switch on but no cursor.
TEST(CursorOverlay, NotDrawnWithoutTheSwitchOrTheCursor) {
  TestDesktop desktop;
  JobSettings settings;
  settings.Area = CaptureRect{0, 0, 4, 4};
  desktop.Cursor = SmallCursor(2, 2);
  CaptureBitmap image;
  GrabScreen(desktop, settings, image);
  EXPECT_EQ(image.PixelAt(1, 1), desktop.ScreenPixel(1, 1));
  settings.DrawCursor = true;
  desktop.Cursor.reset();
  GrabScreen(desktop, settings, image);
  EXPECT_EQ(image.PixelAt(1, 1), desktop.ScreenPixel(1, 1));
}

}  // namespace
}  // namespace glim
