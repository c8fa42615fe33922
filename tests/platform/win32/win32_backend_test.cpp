// The Win32 desktop services against real windows, a real screen and the
// real clipboard of a Wine desktop.
#include <gtest/gtest.h>

#include <cstring>

#include "core/output_file.h"
#include "platform/platform_files.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_files.h"
#include "tests/platform/win32/test_cursor.h"
#include "tests/platform/win32/test_window_body.h"
#include "tests/platform/win32/wine_harness.h"

namespace glim::test {
namespace {

// Packs a pixel as 0x00RRGGBB, the layout PatternPixel and Picture::At also give, so the results
// compare with a plain ==. Red 1, green 2, blue 3 gives 0x010203.
uint32_t ImagePixel(const CaptureBitmap& image, int x, int y) {
  const RgbColor c = image.PixelAt(x, y);
  return (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
}

// Writes one byte value over the whole buffer, so in a 24-bit image the three channels are equal
// whatever their order: 0x5A reads back as 0x5A5A5A.
void FillImage(CaptureBitmap& image, uint8_t value) {
  std::memset(image.Data(), value, image.SizeBytes());
}

TEST(Win32Screen, SizeAndWorkAreaAreThoseOfTheTestDesktop) {
  Win32Desktop desktop;
  const ScreenSize size = desktop.GetScreenSize();
  EXPECT_EQ(size.Width, kDesktopWidth);
  EXPECT_EQ(size.Height, kDesktopHeight);
  const ScreenBox work = desktop.GetWorkArea();
  // A desktop may reserve room along its edges, so the work area need only lie within the screen
  // and not be empty.
  EXPECT_GE(work.Left, 0);
  EXPECT_GE(work.Top, 0);
  EXPECT_LE(work.Right, kDesktopWidth);
  EXPECT_LE(work.Bottom, kDesktopHeight);
  EXPECT_LT(work.Left, work.Right);
  EXPECT_LT(work.Top, work.Bottom);
  EXPECT_TRUE(desktop.ConnectDisplay(nullptr));
}

TEST(Win32Windows, FoundByExactTitleWithFrameClientAndState) {
  TestWindow window("Glim Frame Test", 100, 80, 300, 200, 10);
  ASSERT_TRUE(window.Get());
  Win32Desktop desktop;
  const WindowId id = desktop.FindWindowByTitle("Glim Frame Test");
  ASSERT_NE(id, kNoWindow);
  // One character short, then one space too many: a search by prefix or with trimming would
  // wrongly find the window.
  EXPECT_EQ(desktop.FindWindowByTitle("Glim Frame Tes"), kNoWindow);
  EXPECT_EQ(desktop.FindWindowByTitle("Glim Frame Test "), kNoWindow);
  // The length 17 keeps the NUL and the x behind the 15 characters of the title. Cut off at the
  // NUL, the text would equal the real title and match.
  EXPECT_EQ(desktop.FindWindowByTitle(std::string("Glim Frame Test\0x", 17)), kNoWindow);
  const auto frame = desktop.GetWindowRect(id);
  ASSERT_TRUE(frame);
  // Right and Bottom are left + width and top + height: 100 + 300 = 400 and 80 + 200 = 280.
  EXPECT_EQ(*frame, (ScreenBox{100, 80, 400, 280}));
  const auto client = desktop.GetClientRect(id);
  ASSERT_TRUE(client);
  // Inside the frame, below the caption.
  EXPECT_GT(client->Left, frame->Left);
  // The extra 10 pixels ask for more than a thin border at the top.
  EXPECT_GT(client->Top, frame->Top + 10);
  EXPECT_LT(client->Right, frame->Right);
  EXPECT_LT(client->Bottom, frame->Bottom);
  EXPECT_FALSE(desktop.IsMaximized(id));
  EXPECT_FALSE(desktop.GetWindowRect(kNoWindow));
}

TEST(Win32Windows, MaximizedWindowIsSeenSo) {
  TestWindow window("Glim Maximized Test", 50, 50, 200, 150, 20, "maximized");
  ASSERT_TRUE(window.Get());
  Win32Desktop desktop;
  const WindowId id = desktop.FindWindowByTitle("Glim Maximized Test");
  ASSERT_NE(id, kNoWindow);
  EXPECT_TRUE(desktop.IsMaximized(id));
}

TEST(Win32Windows, BroughtToFrontBecomesTheForegroundWindow) {
  TestWindow first("Glim Front One", 60, 60, 200, 150, 30);
  TestWindow second("Glim Front Two", 90, 90, 200, 150, 40);
  ASSERT_TRUE(first.Get() && second.Get());
  Win32Desktop desktop;
  desktop.BringToFront(desktop.FindWindowByTitle("Glim Front One"));
  // The window belongs to another process, so the change of foreground gets time to settle before
  // it is read.
  Sleep(200);
  // A WindowId must be the window handle's own value as an integer, or ids could not be compared
  // with handles got elsewhere.
  EXPECT_EQ(desktop.GetForegroundWindow(),
            static_cast<WindowId>(reinterpret_cast<uintptr_t>(first.Get())));
}

// The client area of a window holds the pattern it painted, pixel for pixel.
TEST(Win32ScreenCopy, CopiesWhatTheWindowPainted) {
  TestWindow window("Glim Copy Test", 120, 100, 320, 240, 77);
  ASSERT_TRUE(window.Get());
  const RECT client = window.Client();
  Win32Desktop desktop;
  CaptureBitmap image;
  // The image has the size of the client area and is copied from its corner, so image and pattern
  // coordinates are the same and need no offset.
  image.Reset(client.right - client.left, client.bottom - client.top, 24);
  ASSERT_TRUE(desktop.CopyScreen(client.left, client.top, image, false));
  int wrong = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      // `++wrong` runs only for a pixel that differs. The first four are printed, the rest only
      // counted, so a wholly wrong picture does not flood the log.
      if (ImagePixel(image, x, y) != PatternPixel(x, y, 77) && ++wrong < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << ImagePixel(image, x, y)
                      << " want " << PatternPixel(x, y, 77);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(desktop.GetSystemPalette().empty());  // a true-colour display
  EXPECT_GE(desktop.GetDisplayBitsPerPixel(), 24);
}

// Blocks reaching past each edge of the screen: the on-screen part is the
// window's picture, the rest of the image keeps what it held.
TEST(Win32ScreenCopy, OnlyTheOnScreenPartIsCopied) {
  // The first window sticks out at the left and top. The second starts at 874,668 and ends at
  // 1174,918, which is 150 pixels past the right and bottom edges.
  struct Case {
    int Left, Top;
  } cases[] = {{-60, -50}, {kDesktopWidth - 150, kDesktopHeight - 100}};
  for (const Case& c : cases) {
    TestWindow window("Glim Clip Test", c.Left, c.Top, 300, 250, 99);
    ASSERT_TRUE(window.Get());
    const RECT client = window.Client();
    Win32Desktop desktop;
    CaptureBitmap image;
    image.Reset(client.right - client.left, client.bottom - client.top, 24);
    // A known filler shows which pixels the copy left alone.
    FillImage(image, 0x5A);
    ASSERT_TRUE(desktop.CopyScreen(client.left, client.top, image, false));
    int wrong = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        // Were client.left -50, image columns 0 to 49 would lie off the screen and column 50 would
        // be screen column 0.
        const int sx = client.left + x;
        const int sy = client.top + y;
        const bool on_screen = sx >= 0 && sy >= 0 && sx < kDesktopWidth && sy < kDesktopHeight;
        // The pattern is still asked for at the image's own x and y: clipping must not shift the
        // visible part towards the image's corner.
        const uint32_t want = on_screen ? PatternPixel(x, y, 99) : 0x5A5A5A;
        if (ImagePixel(image, x, y) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "window at " << c.Left << "," << c.Top;
  }
  // A block wholly off the screen changes nothing and is no failure.
  Win32Desktop desktop;
  CaptureBitmap image;
  image.Reset(10, 10, 24);
  FillImage(image, 0x33);
  EXPECT_TRUE(desktop.CopyScreen(-500, -500, image, false));
  EXPECT_EQ(ImagePixel(image, 9, 9), 0x333333u);
}

// The test window on a thread of this process: Wine keeps a cursor's image
// in the process that made it, so only a cursor of this process can be read
// here; the thread still makes the cursor another thread's.
// Handles this thread's messages for `ms` milliseconds.
void Pump(int ms) {
  // The signed difference in the loop stays right when the tick count wraps to 0: with `until`
  // 0x10 and the clock at 0xFFFFFFF0 it is 32, still ahead.
  const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
  while (static_cast<int32_t>(until - GetTickCount()) > 0) {
    MSG message;
    // Empties the queue before each sleep, so a burst of messages is not spread out at one per 10
    // ms.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(10);
  }
}

// Runs `body` with a painted test window of this thread in front, its test
// cursor set and the pointer at `pointer` (client coordinates). Wine answers
// GetCursor with the cursor of the thread in front and keeps a cursor's image
// in the process that made it, so the window lives in this process and thread.
template <typename Body>
void WithCursorWindow(const char* title, int base, POINT pointer, Body body) {
  RunTestWindow(title, 200, 150, 300, 250, base, false, true, false, [&](HWND window) {
    // The window is this thread's own, so it paints only while messages are handled here.
    Pump(300);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // GetClientRect starts at 0,0. Shifted by the origin, the rectangle is in screen coordinates,
    // as SetCursorPos and the bodies need.
    OffsetRect(&client, origin.x, origin.y);
    // Sets the pointer again until it is read back in place, at most 40 times 50 ms, about 2
    // seconds. The body runs even if it never arrives, so a body that depends on the place checks
    // it, as the first cursor test does.
    for (int i = 0; i < 40; ++i) {
      SetCursorPos(client.left + pointer.x, client.top + pointer.y);
      Pump(50);
      POINT p{};
      if (GetCursorPos(&p) && p.x == client.left + pointer.x && p.y == client.top + pointer.y) {
        break;
      }
    }
    // Handles what the last move of the pointer set off before the body looks at the cursor.
    Pump(100);
    body(window, client);
    // A failed ASSERT in the body returns from that lambda only, so the window is still destroyed.
    DestroyWindow(window);
  });
}

// The cursor of the program under the pointer, with its hot spot where the
// pointer is and its AND/XOR planes acting on the picture below.
TEST(Win32Cursor, DrawsTheCursorOfTheWindowUnderThePointer) {
  WithCursorWindow("Glim Cursor Test", 55, POINT{40, 30}, [](HWND, RECT client) {
    Win32Desktop desktop;
    const auto position = desktop.GetCursorPosition();
    ASSERT_TRUE(position);
    EXPECT_EQ(position->X, client.left + 40);
    EXPECT_EQ(position->Y, client.top + 30);
    CaptureBitmap image;
    // The image begins at the client area's corner and is large enough to hold the pointer's
    // place, 40,30, with picture around it.
    image.Reset(120, 100, 24);
    ASSERT_TRUE(desktop.CopyScreen(client.left, client.top, image, false));
    desktop.DrawCursor(image, *position, client.left, client.top);
    int wrong = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        const uint32_t below = PatternPixel(x, y, 55);
        uint32_t want = below;
        // The cursor's corner lies at the pointer less the hot spot, and subtracting it turns
        // image into cursor coordinates. Were the hot spot 3,5, the corner would be at 37,25 and
        // image pixel 40,30 would be cursor pixel 3,5.
        switch (TestCursorEffect(x - (40 - kTestCursorHotX), y - (30 - kTestCursorHotY))) {
          case CursorEffect::White:
            want = 0xFFFFFF;
            break;
          case CursorEffect::Invert:
            // The mask drops the top byte that ~ sets: 0x102030 becomes 0xEFDFCF, not 0xFFEFDFCF.
            want = ~below & 0xFFFFFF;
            break;
          case CursorEffect::Keep:
            break;
        }
        if (ImagePixel(image, x, y) != want && ++wrong < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << ImagePixel(image, x, y)
                        << " want " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  });
}

TEST(Win32Cursor, CutOffAtTheImageEdges) {
  WithCursorWindow("Glim Cursor Edge", 66, POINT{100, 100}, [](HWND, RECT client) {
    Win32Desktop desktop;
    // The hot spot on the image's last column and row: only the part of the
    // cursor above and left of it shows.
    CaptureBitmap image;
    image.Reset(100, 100, 24);
    FillImage(image, 0);
    // The point is passed in, so the real pointer plays no part in where the cursor lands. Image
    // columns run from 0 to 99, and column 99 shows cursor column kTestCursorHotX - 1.
    desktop.DrawCursor(image, CursorPoint{client.left + 100, client.top + 100}, client.left,
                       client.top);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        // On black an inverted pixel would turn white too, so this expectation holds only while
        // the test cursor has no Invert pixel above and left of its hot spot.
        const bool white = TestCursorEffect(x - (100 - kTestCursorHotX),
                                            y - (100 - kTestCursorHotY)) == CursorEffect::White;
        ASSERT_EQ(ImagePixel(image, x, y), white ? 0xFFFFFFu : 0u) << x << "," << y;
      }
    }
  });
}

// The clipboard, read back as another program would.
TEST(Win32Clipboard, HoldsTheImageAndItsPaletteOnlyWhenItHasOne) {
  CaptureBitmap image;
  // 37 pixels of 3 bytes make 111, which a Windows bitmap row pads to 112, so a wrong row length
  // would skew the picture.
  image.Reset(37, 21, 24);
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 37; ++x) {
      // The products stay within a byte, at most 36 * 6 = 216 and 20 * 11 = 220, so no two pixels
      // share a colour.
      image.SetPixel(x, y, RgbColor{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 11), 9});
    }
  }
  Win32Desktop desktop;
  ClipboardImage data;
  data.Image = &image;
  // Throws if called: putting the image on the clipboard and reading CF_BITMAP and CF_PALETTE must
  // not need an encoded file.
  data.EncodeBmp = []() -> ByteBuffer { throw std::runtime_error("not asked for"); };
  data.EncodePng = data.EncodeBmp;
  // The round without a palette comes first because SetPalette changes the one image both rounds
  // share.
  for (const bool with_palette : {false, true}) {
    if (with_palette) image.SetPalette({RgbColor{1, 2, 3}, RgbColor{250, 128, 7}});
    ASSERT_TRUE(desktop.SetClipboardImage(data));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard owns both handles, so pixels and palette entries are copied out before
    // CloseClipboard.
    const auto picture = ReadBitmap(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
    HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
    PALETTEENTRY entries[2] = {};
    // No more than two entries are asked for, so a longer palette would count as 2 as well.
    const UINT count = palette ? GetPaletteEntries(palette, 0, 2, entries) : 0;
    CloseClipboard();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width, 37);
    ASSERT_EQ(picture->Height, 21);
    // The last pixel, 0xD8DC09, and one inside, 0x1E4D09, together catch flipped rows, swapped
    // channels and a wrong row length.
    EXPECT_EQ(picture->At(36, 20), ImagePixel(image, 36, 20));
    EXPECT_EQ(picture->At(5, 7), ImagePixel(image, 5, 7));
    if (with_palette) {
      ASSERT_EQ(count, 2u);
      EXPECT_EQ(entries[1].peRed, 250);
      EXPECT_EQ(entries[1].peGreen, 128);
      EXPECT_EQ(entries[1].peBlue, 7);
    } else {
      EXPECT_EQ(palette, nullptr);
    }
  }
  // An image never given a size must be refused.
  CaptureBitmap empty;
  data.Image = &empty;
  EXPECT_FALSE(desktop.SetClipboardImage(data));
}

// The user's own formats (Control Panel, Region) are the ones used.
TEST(Win32Clock, DateAndTimeFollowTheUsersFormats) {
  // SetLocaleInfoA changes the user's settings, not just this process's, so the present ones are
  // kept to be put back.
  char old_date[80] = {};
  char old_time[80] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, old_date, sizeof old_date);
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, old_time, sizeof old_time);
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2024.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 8;
  when.tm_sec = 9;
  Win32Desktop desktop;
  // The first pair pads with zeros on a 24-hour clock. The second has a two-digit year, an hour
  // without padding and a day-half marker.
  struct Case {
    const char* Date;
    const char* Time;
    const char* WantDate;
    const char* WantTime;
  } cases[] = {{"yyyy-MM-dd", "HH:mm:ss", "2024-03-05", "07:08:09"},
               {"dd.MM.yy", "h.mm.ss tt", "05.03.24", "7.08.09 AM"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, c.Date));
    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, c.Time));
    EXPECT_EQ(desktop.FormatShortDate(when), c.WantDate);
    EXPECT_EQ(desktop.FormatLongTime(when), c.WantTime);
  }
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, old_date);
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, old_time);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Only the date is compared, since the two clocks are read at slightly different moments.
  const std::tm local = desktop.LocalNow();
  EXPECT_EQ(local.tm_year + 1900, now.wYear);
  EXPECT_EQ(local.tm_mon + 1, now.wMonth);
  EXPECT_EQ(local.tm_mday, now.wDay);
}

TEST(Win32Files, ExistingFileFullPathAndFolderTree) {
  TempFolder temp;
  const std::string file = temp.Path() + "a.txt";
  WriteFileBytes(file, "x");
  EXPECT_TRUE(PlatformIsExistingFile(file));
  EXPECT_FALSE(PlatformIsExistingFile(temp.Path()));
  EXPECT_FALSE(PlatformIsExistingFile(temp.Path() + "none.txt"));
  // The device name opens like a file but must not count as one.
  EXPECT_FALSE(PlatformIsExistingFile("NUL"));
  // Length 7 keeps the NUL and the b, so the text is not simply "a.txt".
  EXPECT_FALSE(PlatformIsExistingFile(std::string("a.txt\0b", 7)));

  // "two" and ".." cancel out, and a closing backslash is added where there is none, but not
  // doubled where there is.
  EXPECT_EQ(PlatformFullFolderPath("C:\\one\\two\\..\\three"), "C:\\one\\three\\");
  EXPECT_EQ(PlatformFullFolderPath("C:\\one\\.\\"), "C:\\one\\");
  // Relative paths are resolved against the current folder, so the test moves into its own. The
  // empty path then means that folder itself.
  ASSERT_TRUE(SetCurrentDirectoryA(temp.Path().c_str()));
  EXPECT_EQ(PlatformFullFolderPath("sub\\"), temp.Path() + "sub\\");
  EXPECT_EQ(PlatformFullFolderPath(""), temp.Path());

  std::string problem;
  // Three missing levels, one with a space in its name, to be made in one call.
  const std::string deep = temp.Path() + "x\\y z\\w";
  ASSERT_TRUE(PlatformCreateFolderTree(deep, &problem)) << problem;
  EXPECT_NE(GetFileAttributesA(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(PlatformCreateFolderTree(deep + "\\", &problem)) << problem;  // already there
  // A file where a folder must go.
  EXPECT_FALSE(PlatformCreateFolderTree(file + "\\sub", &problem));
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  // Here the refusal must be the fixed text for a NUL, not a system message about "C:\a".
  EXPECT_FALSE(PlatformCreateFolderTree(std::string("C:\\a\0b", 6), &problem));
  EXPECT_EQ(problem, kNulInPath);
  // Windows will not remove a folder that is a process's current one, so the test leaves it before
  // TempFolder's destructor runs.
  SetCurrentDirectoryA("C:\\");
}

TEST(Win32Files, DeviceNames) {
  for (const char* name :
       {"CON", "nul", "NUL.png", "C:\\x\\COM1.bmp", "lpt9", "aux ", "\\\\.\\PhysicalDrive0"}) {
    EXPECT_TRUE(IsDeviceName(name)) << name;
  }
  // Only the whole last part of the path, up to its extension, counts: a longer word, a port
  // number other than 1 to 9 or a folder called NUL is no device.
  for (const char* name :
       {"CONSOLE.png", "COM10", "COM0", "nul_x.png", "C:\\NUL\\a.png", "a.png"}) {
    EXPECT_FALSE(IsDeviceName(name)) << name;
  }
}

TEST(Win32OutputFile, ReplacesOnlyWhenCommittedAndLeavesNoTemporaryFile) {
  TempFolder temp;
  const std::string target = temp.Path() + "shot.bmp";
  WriteFileBytes(target, "earlier");
  {
    // Goes out of scope without Commit, which must throw the new bytes away.
    auto file = PlatformCreateOutputFile(target);
    file->Write("new bytes", 9);
    EXPECT_EQ(ReadFileBytes(target), "earlier");
    EXPECT_EQ(FilesIn(temp.Path()).size(), 2u);  // the target and a hidden file beside it
  }
  EXPECT_EQ(ReadFileBytes(target), "earlier");
  EXPECT_EQ(FilesIn(temp.Path()), std::vector<std::string>{"shot.bmp"});

  auto file = PlatformCreateOutputFile(target);
  file->Write("new bytes", 9);
  // Overwrites the first byte without moving the place where Write goes on: "new bytes" becomes
  // "New bytes", and the "!" still lands at the end.
  file->WriteAt(0, "N", 1);
  file->Write("!", 1);
  file->Commit();
  // The object is gone before the folder is listed, so anything it left behind would show.
  file.reset();
  EXPECT_EQ(ReadFileBytes(target), "New bytes!");
  EXPECT_EQ(FilesIn(temp.Path()), std::vector<std::string>{"shot.bmp"});
  // The attributes of the hidden working file must not pass to the finished one.
  EXPECT_EQ(GetFileAttributesA(target.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
            0u);
}

TEST(Win32OutputFile, FailedCommitKeepsTheEarlierFile) {
  TempFolder temp;
  const std::string target = temp.Path() + "locked.png";
  WriteFileBytes(target, "earlier");
  // Another program has the file open and shares no deleting: no rename
  // can replace it.
  HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto file = PlatformCreateOutputFile(target);
  file->Write("new", 3);
  EXPECT_THROW(file->Commit(), FileError);
  // Released while the target is still held open, so the working file must go away even then.
  file.reset();
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(target), "earlier");
  EXPECT_EQ(FilesIn(temp.Path()), std::vector<std::string>{"locked.png"});
}

TEST(Win32OutputFile, RefusesNulFoldersAndDevices) {
  TempFolder temp;
  // Caught by hand because the message is compared as well as the type.
  try {
    PlatformCreateOutputFile(temp.Path() + std::string("a\0b.png", 7));
    ADD_FAILURE() << "a NUL in the path was taken";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), kNulInPath);
  }
  EXPECT_THROW(PlatformCreateOutputFile(temp.Path()), FileError);
  // A folder whose name looks like a picture file, so the name alone cannot tell.
  CreateDirectoryA((temp.Path() + "folder.png").c_str(), nullptr);
  EXPECT_THROW(PlatformCreateOutputFile(temp.Path() + "folder.png"), FileError);
  EXPECT_THROW(PlatformCreateOutputFile(temp.Path() + "NUL.png"), FileError);
  EXPECT_THROW(PlatformCreateOutputFile(temp.Path() + "missing\\a.png"), FileError);
  // FilesIn lists folders too. Nothing but the one made above may be there, so no refused call
  // left a file or created "missing".
  EXPECT_EQ(FilesIn(temp.Path()), std::vector<std::string>{"folder.png"});
}

}  // namespace
}  // namespace glim::test
