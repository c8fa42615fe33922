// glim.exe as a Windows user runs it: command lines and script files with
// Windows paths, captures of real windows, the clipboard after glim has
// ended, the version and help boxes, the log's date and time, and saves
// that fail without losing anything.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "tests/platform/win32/test_cursor.h"
#include "tests/platform/win32/wine_harness.h"

namespace glim::test {
namespace {

// Wine's ntdll.dll exports wine_get_version and the one of Windows does not, so finding the export
// tells the two apart.
bool RunningOnWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Quoted so that a program path with spaces stays one argument.
std::string Glim() { return "\"" + GlimProgram() + "\""; }

// The folder is the one glim runs in: a relative /file path such as rel\d.bmp ends up below it.
ProgramRun RunGlim(const std::string& options, const std::string& folder = "") {
  return RunProgram(Glim() + " " + options, 20000, folder);
}

// The pattern of a test window, in a BMP glim saved, starting at (dx, dy).
int PatternMismatches(const Picture& picture, int base, int dx = 0, int dy = 0) {
  // Counting all the wrong pixels, not stopping at the first, lets a failure show whether one
  // pixel or the whole picture is off. An empty picture also gives 0, so the size needs a check of
  // its own.
  int wrong = 0;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      if (picture.At(x, y) != PatternPixel(x + dx, y + dy, base)) ++wrong;
    }
  }
  return wrong;
}

TEST(GlimProgram, FullScreenAndWorkArea) {
  TempFolder temp;
  ProgramRun run = RunGlim("/full /file=" + temp.Path() + "full.bmp");
  ASSERT_TRUE(run.Started);
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto full = LoadBmp(temp.Path() + "full.bmp");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Width, kDesktopWidth);
  EXPECT_EQ(full->Height, kDesktopHeight);

  RECT work{};
  // The system is asked for the work area, as its size depends on the task bar. The right and
  // bottom edges are exclusive, so plain differences give width and height.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  run = RunGlim("/workarea /file=" + temp.Path() + "work.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto picture = LoadBmp(temp.Path() + "work.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width, work.right - work.left);
  EXPECT_EQ(picture->Height, work.bottom - work.top);
}

TEST(GlimProgram, NamedWindowFrameAndClientPixels) {
  TestWindow window("Quarterly Report", 150, 120, 340, 260, 123);
  ASSERT_TRUE(window.Get());
  TempFolder temp;
  ProgramRun run = RunGlim("/win=\"Quarterly Report\" /file=" + temp.Path() + "frame.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto frame = LoadBmp(temp.Path() + "frame.bmp");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Width, 340);
  EXPECT_EQ(frame->Height, 260);
  // Both rectangles are in screen coordinates, so their difference is the client's place inside
  // the frame's picture. With the client at x = 154 and the frame at x = 150, pattern column 9 is
  // picture column 13.
  const RECT client = window.Client();
  const RECT outer = window.Frame();
  // The frame's capture holds the client picture at the client's offset.
  EXPECT_EQ(frame->At(client.left - outer.left + 9, client.top - outer.top + 4),
            PatternPixel(9, 4, 123));

  // With /client the picture starts at the pattern's own origin, so the whole of it can be
  // compared without an offset.
  run = RunGlim("/win=\"Quarterly Report\" /client /file=" + temp.Path() + "client.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto inner = LoadBmp(temp.Path() + "client.bmp");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->Width, client.right - client.left);
  EXPECT_EQ(inner->Height, client.bottom - client.top);
  EXPECT_EQ(PatternMismatches(*inner, 123), 0);
}

TEST(GlimProgram, ActiveWindowIsTheForegroundOne) {
  TestWindow window("Glim Active Test", 210, 140, 260, 190, 45);
  ASSERT_TRUE(window.Get());
  SetForegroundWindow(window.Get());
  // Gives the switch to the foreground time to take effect before glim looks for the active
  // window. Base 45 is used by no other window here, so a capture of the wrong one shows up as
  // mismatches.
  Sleep(200);
  TempFolder temp;
  ProgramRun run = RunGlim("/active /client /file=" + temp.Path() + "active.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto picture = LoadBmp(temp.Path() + "active.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(PatternMismatches(*picture, 45), 0);
}

TEST(GlimProgram, WindowNotFoundIsAFailureThatSaysWhy) {
  TempFolder temp;
  ProgramRun run = RunGlim("/win=\"No Such Window\" /file=" + temp.Path() + "none.bmp");
  EXPECT_EQ(run.ExitCode, 1u);
  // The message must name the title that was asked for, and the next check wants Windows line ends
  // in it.
  EXPECT_NE(run.Err.find("No Such Window"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("\r\n"), std::string::npos);
}

TEST(GlimProgram, MaximizedNamedWindowGivesTheWorkArea) {
  // The 300 by 200 size gives way to "maximized". On Windows a maximized window with a sizing
  // border reaches past the work area by about the border's width, so its plain frame would be
  // larger than the size expected below.
  TestWindow window("Glim Big Window", 100, 100, 300, 200, 12, "maximized");
  ASSERT_TRUE(window.Get());
  TempFolder temp;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  ProgramRun run = RunGlim("/win=\"Glim Big Window\" /file=" + temp.Path() + "max.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto picture = LoadBmp(temp.Path() + "max.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width, work.right - work.left);
  EXPECT_EQ(picture->Height, work.bottom - work.top);
}

TEST(GlimProgram, WindowPartlyOffTheScreenIsClipped) {
  TestWindow window("Glim Off Edge", -100, 50, 300, 200, 88);
  ASSERT_TRUE(window.Get());
  TempFolder temp;
  ProgramRun run = RunGlim("/win=\"Glim Off Edge\" /client /file=" + temp.Path() + "clip.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto picture = LoadBmp(temp.Path() + "clip.bmp");
  ASSERT_TRUE(picture);
  // The window begins 100 pixels left of the screen. If its border were 4 wide, the client would
  // run from -96 to 196: the picture is then 196 wide and its first column is pattern column 96,
  // which is what the offset -client.left gives.
  const RECT client = window.Client();
  EXPECT_EQ(picture->Width, client.right);  // the part right of x = 0
  EXPECT_EQ(PatternMismatches(*picture, 88, -client.left, 0), 0);
}

// The edge rule: a pointer on the area's left column is not drawn; one just
// past its right column is, the part left of the hot spot showing.
TEST(GlimProgram, CursorOfTheWindowUnderItAndTheEdgeRule) {
  if (RunningOnWine()) {
    // Wine keeps a cursor's image in the process that made it: GetIconInfo
    // on another program's cursor fails there, and glim draws none.
    GTEST_SKIP() << "Wine cannot read another process's cursor image";
  }
  TestWindow window("Glim Pointer Test", 200, 150, 300, 250, 33, "cursor");
  ASSERT_TRUE(window.Get());
  const RECT client = window.Client();
  // The area starts 20 pixels inside the client area, clear of the frame, so picture pixel (x, y)
  // shows pattern pixel (x + 20, y + 20).
  const int left = client.left + 20;
  const int top = client.top + 20;
  const std::string area = "/left=" + std::to_string(left) + " /top=" + std::to_string(top) +
                           " /width=100 /height=80 /cursor";
  // The pointer is drawn where left < X <= left + 100 and top < Y <= top + 80. The cases take one
  // point inside, then one on each of the four limits: the left and top ones are out, the right
  // and bottom ones are in.
  struct Case {
    int X, Y;
    bool Drawn;
  } cases[] = {{left + 50, top + 40, true},
               {left, top + 40, false},
               {left + 50, top, false},
               {left + 100, top + 40, true},
               {left + 50, top + 80, true}};
  TempFolder temp;
  for (const Case& c : cases) {
    SetCursorPos(c.X, c.Y);
    // The window under the pointer needs time to set its own cursor before glim reads which one is
    // showing.
    Sleep(300);
    ProgramRun run = RunGlim(area + " /file=" + temp.Path() + "cursor.bmp");
    EXPECT_EQ(run.ExitCode, 0u) << run.Err;
    auto picture = LoadBmp(temp.Path() + "cursor.bmp");
    ASSERT_TRUE(picture);
    // Fatal, because the loops below read 100 columns whatever the picture's real width.
    ASSERT_EQ(picture->Width, 100);
    int wrong = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 100; ++x) {
        const uint32_t below = PatternPixel(x + 20, y + 20, 33);
        uint32_t want = below;
        if (c.Drawn) {
          // The cursor's corner is the pointer less the hot spot. For the pointer at (left + 100,
          // top + 40) it is picture pixel (95, 33), so only cursor columns 0 to 4 fall inside:
          // rows 33 to 48 turn white there and rows 49 to 52 are inverted.
          switch (TestCursorEffect(x - (c.X - left - kTestCursorHotX),
                                   y - (c.Y - top - kTestCursorHotY))) {
            case CursorEffect::White:
              want = 0xFFFFFF;
              break;
            case CursorEffect::Invert:
              // The mask clears the top byte, which ~ fills with ones; the pixels compared hold 24
              // bits.
              want = ~below & 0xFFFFFF;
              break;
            case CursorEffect::Keep:
              break;
          }
        }
        if (picture->At(x, y) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "pointer at " << c.X - left << "," << c.Y - top;
  }
}

TEST(GlimProgram, ClipboardKeepsTheCaptureAfterGlimEnds) {
  TestWindow window("Glim Clipboard Test", 300, 200, 200, 150, 200);
  ASSERT_TRUE(window.Get());
  TempFolder temp;
  // Inverted in the file, not on the clipboard.
  ProgramRun run =
      RunGlim("/win=\"Glim Clipboard Test\" /client /clipboard /invert /file=" + temp.Path() +
              "inverted.bmp");
  ASSERT_EQ(run.ExitCode, 0u) << run.Err;
  const std::string out = temp.Path() + "clip.bmp";
  // A separate program reads the clipboard after glim's process has ended, so the image must be
  // there without its maker. It saves what it finds as a BMP, which is compared like any capture.
  ProgramRun read =
      RunProgram("\"" + TestProgramFolder() + "glim_clipboard_reader.exe\" \"" + out + "\"");
  ASSERT_EQ(read.ExitCode, 0u) << read.Err;
  EXPECT_EQ(read.Err.find("palette"), std::string::npos);  // a true-colour capture
  auto picture = LoadBmp(out);
  ASSERT_TRUE(picture);
  const RECT client = window.Client();
  EXPECT_EQ(picture->Width, client.right - client.left);
  EXPECT_EQ(PatternMismatches(*picture, 200), 0)
      << std::hex << picture->At(3, 2) << " want " << PatternPixel(3, 2, 200);
  auto inverted = LoadBmp(temp.Path() + "inverted.bmp");
  ASSERT_TRUE(inverted);
  // The window paints (3, 2) with base 200 as 0x1713C8, so the file must hold 0xE8EC37.
  EXPECT_EQ(inverted->At(3, 2), ~PatternPixel(3, 2, 200) & 0xFFFFFF);
}

// Whether a message box shows an icon: a visible static icon control.
bool HasVisibleIcon(HWND box) {
  bool found = false;
  // The lambda captures nothing, as a Windows callback must, and gets the address of the flag
  // through the LPARAM. The call returns only when the enumeration is over, so the local flag
  // outlives its use.
  EnumChildWindows(
      box,
      [](HWND child, LPARAM found_flag) -> BOOL {
        char name[16] = {};
        GetClassNameA(child, name, sizeof name);
        // The type is a value in the style's low bits, not a flag of its own, so it is masked out
        // and compared whole. An icon control that has been given no icon returns 0 and does not
        // count.
        if (lstrcmpiA(name, "Static") == 0 && IsWindowVisible(child) &&
            (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageA(child, STM_GETICON, 0, 0) != 0) {
          *reinterpret_cast<bool*>(found_flag) = true;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Finds the box glim shows, checks it, and closes it with the Enter key.
void CloseBoxWithEnter(const char* caption, const char* text_part, bool warning) {
  HWND box = nullptr;
  // Looks up to 200 times, 25 ms apart, so about five seconds for the box to appear.
  for (int i = 0; i < 200 && !box; ++i) {
    box = FindWindowA("#32770", caption);
    if (!box) Sleep(25);
  }
  // A fatal failure ends only this helper; the calling test carries on to its own wait for glim.
  ASSERT_TRUE(box) << "no box \"" << caption << "\"";
  char text[512] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text control
  EXPECT_NE(std::string(text).find(text_part), std::string::npos) << text;
  EXPECT_EQ(HasVisibleIcon(box), warning);
  // Posted straight to the box's queue, so the key reaches it without the keyboard focus, and the
  // test does not block while the box closes.
  PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageA(box, WM_KEYUP, VK_RETURN, 0xC0000001);
}

TEST(GlimProgram, VersionBoxWaitsForItsKey) {
  // The capture options are there to show that /version wins: the box appears and no file is
  // written.
  StartedProcess glim(Glim() + " /version /full /file=C:\\never.bmp");
  ASSERT_TRUE(glim.Ok());
  // Still running after half a second means that glim waits for the box to be closed.
  EXPECT_FALSE(glim.WaitEnd(500));
  CloseBoxWithEnter("Version Info", "Glimmerstroke 3.0", false);
  // Starts at a value other than 0, so a status that was never filled in cannot pass for success.
  DWORD status = 99;
  ASSERT_TRUE(glim.WaitEnd(10000, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(FileExists("C:\\never.bmp"));
}

TEST(GlimProgram, MissingHelpFileIsSaidInAWarningBox) {
  // A copy of the program in a folder without glim.chm.
  TempFolder temp;
  const std::string copy = temp.Path() + "glim.exe";
  ASSERT_TRUE(CopyFileA(GlimProgram().c_str(), copy.c_str(), FALSE));
  // Glim() would name the program in its own folder, so the command line for the copy is built
  // here.
  StartedProcess glim("\"" + copy + "\" /help");
  ASSERT_TRUE(glim.Ok());
  CloseBoxWithEnter("Glimmerstroke", "Can't open help file", true);
  DWORD status = 99;
  ASSERT_TRUE(glim.WaitEnd(10000, &status));
  EXPECT_EQ(status, 0u);
}

// The image goes to standard output as it would go to a file.
TEST(GlimProgram, StandardOutputGetsTheFilesBytes) {
  TestWindow window("Glim Pipe", 150, 120, 340, 260, 77);
  ASSERT_TRUE(window.Get());
  TempFolder temp;
  const RECT client = window.Client();
  const std::string area = "/left=" + std::to_string(client.left) +
                           " /top=" + std::to_string(client.top) + " /width=50 /height=40";
  // The piped run has no file name to tell the format, so /fm gives it; the saved run takes it
  // from the extension. The bytes must match exactly: if standard output were in text mode, each
  // 0x0A would become 0x0D 0x0A, and the PNG signature alone already holds such bytes.
  for (const char* format : {"png", "bmp"}) {
    ProgramRun piped = RunGlim(area + " /fm=" + format + " /stdout");
    EXPECT_EQ(piped.ExitCode, 0u) << format << ": " << piped.Err;
    const std::string file = temp.Path() + "same." + format;
    ProgramRun saved = RunGlim(area + " /file=" + file);
    EXPECT_EQ(saved.ExitCode, 0u) << format << ": " << saved.Err;
    EXPECT_EQ(piped.Out, ReadFileBytes(file)) << format;
  }
}

// Wine shows one monitor: the whole screen.
TEST(GlimProgram, MonitorsAreThoseTheSystemLists) {
  TempFolder temp;
  ProgramRun run = RunGlim("/monitor=1 /file=" + temp.Path() + "m1.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  auto picture = LoadBmp(temp.Path() + "m1.bmp");
  ASSERT_TRUE(picture);
  // SM_CXSCREEN and SM_CYSCREEN describe the primary monitor, so the test expects that one as
  // number 1.
  EXPECT_EQ(picture->Width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(picture->Height, GetSystemMetrics(SM_CYSCREEN));
  // One more than the count is the first number out of range: 2 on a system with one monitor. The
  // bad value is logged and passed over, and the 8 by 8 area is still captured with exit code 0.
  const int monitors = GetSystemMetrics(SM_CMONITORS);
  run = RunGlim("/monitor=" + std::to_string(monitors + 1) + " /l=0 /t=0 /w=8 /h=8 /log=" +
                temp.Path() + "m.log /file=" + temp.Path() + "m2.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  EXPECT_NE(ReadFileBytes(temp.Path() + "m.log").find("Incorrect /monitor value"),
            std::string::npos);
  picture = LoadBmp(temp.Path() + "m2.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width, 8);
}

TEST(GlimProgram, LogLinesCarryTheUsersDateAndTime) {
  char old_date[80] = {};
  char old_time[80] = {};
  // These settings belong to the user, not to this process, so they are read first and put back
  // right after the run. No fatal check stands between the change and the restoring, as it would
  // return with the test's formats left in place.
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, old_date, sizeof old_date);
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, old_time, sizeof old_time);
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "yyyy/MM/dd");
  // Letters in single quotes are literal, so the time has the form 12h34m56, unlike a usual
  // default format.
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, "HH'h'mm'm'ss");
  TempFolder temp;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The x is not a number, which makes glim write a line to the log.
  ProgramRun run = RunGlim("/log=" + temp.Path() + "run.log /left=x");
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, old_date);
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, old_time);
  const std::string log = ReadFileBytes(temp.Path() + "run.log");
  char date[16];
  wsprintfA(date, "%04u/%02u/%02u", now.wYear, now.wMonth, now.wDay);
  // Only the shape of the time is matched, and it may be absent, since the clock moves on between
  // GetLocalTime and glim's own reading. The date has to be the same.
  const std::regex line(std::string(date) +
                        "( \\d\\dh\\d\\dm\\d\\d)?  Incorrect /left value\\. Set to default\\.\r\n");
  EXPECT_TRUE(std::regex_search(log, line)) << log;
}

TEST(GlimProgram, WindowsPathsFromTheCommandLine) {
  TempFolder temp;
  const std::string root = temp.Path();
  // The target folders are not made beforehand, so glim has to create them. In the third case x\..
  // cancels out and the file lands in y; in the last one the path is relative to the folder glim
  // runs in.
  struct Case {
    std::string Option;
    std::string Written;
  } cases[] = {
      {"/file=" + root + "shots\\a.png", root + "shots\\a.png"},
      {"/file=\"" + root + "My Shots\\b.png\"", root + "My Shots\\b.png"},
      {"/file=" + root + "x\\..\\y\\c.bmp", root + "y\\c.bmp"},
      {"/file=rel\\d.bmp", root + "rel\\d.bmp"},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunGlim("/left=0 /top=0 /width=8 /height=8 " + c.Option, root);
    EXPECT_EQ(run.ExitCode, 0u) << c.Option << ": " << run.Err;
    EXPECT_TRUE(FileExists(c.Written)) << c.Option;
  }
  // A PNG file has these three letters after its first byte, so the extension did choose the
  // format.
  EXPECT_EQ(ReadFileBytes(root + "shots\\a.png").substr(1, 3), "PNG");
}

TEST(GlimProgram, ScriptFileWithWindowsPaths) {
  TempFolder temp;
  const std::string root = temp.Path();
  const std::string script = root + "my script.txt";
  // Each line is a capture of its own with its own file. The first path needs its quotes for the
  // space in "s 1"; in the second, two\.. cancels out and leaves two.bmp in the root.
  WriteFileBytes(script, "/left=0 /top=0 /width=4 /height=4 /file=\"" + root +
                             "s 1\\one.bmp\"\r\n"
                             "/left=0 /top=0 /width=4 /height=4 /file=" +
                             root + "two\\..\\two.bmp\r\n");
  // The /file after the script's name must not take effect, as the script's lines name their own
  // files.
  ProgramRun run = RunProgram(Glim() + " \"" + script + "\" /file=" + root + "ignored.bmp");
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  EXPECT_TRUE(FileExists(root + "s 1\\one.bmp"));
  EXPECT_TRUE(FileExists(root + "two.bmp"));
  EXPECT_FALSE(FileExists(root + "ignored.bmp"));
}

TEST(GlimProgram, FailedSavesKeepTheEarlierFileAndLeaveNothingBehind) {
  TempFolder temp;
  const std::string root = temp.Path();
  const std::string target = root + "kept.bmp";
  // The old content is no image, so any write by glim would change the bytes compared below.
  WriteFileBytes(target, "earlier");
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
  ProgramRun run = RunGlim("/left=0 /top=0 /width=4 /height=4 /file=" + target);
  EXPECT_EQ(run.ExitCode, 1u);
  EXPECT_NE(run.Err.find("kept.bmp"), std::string::npos) << run.Err;
  // Windows does not delete a read-only file, so the attribute is cleared for the clean-up of the
  // folder.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(target), "earlier");

  // A folder and a device are never replaced.
  CreateDirectoryA((root + "folder.bmp").c_str(), nullptr);
  run = RunGlim("/left=0 /top=0 /width=4 /height=4 /file=" + root + "folder.bmp");
  EXPECT_EQ(run.ExitCode, 1u);
  // Windows has long taken CON as the console device even with an extension and a folder in front.
  run = RunGlim("/left=0 /top=0 /width=4 /height=4 /file=" + root + "CON.bmp");
  EXPECT_EQ(run.ExitCode, 1u);

  std::vector<std::string> files = FilesIn(root);
  // Sorted because the order of a folder listing is not fixed. The exact list also shows that none
  // of the three failed saves left a temporary file.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"folder.bmp", "kept.bmp"}));
}

// A scanner that holds the target for a moment as glim replaces it: glim
// tries the move again and the save succeeds once the target is let go.
TEST(GlimProgram, TargetHeldForAMomentIsReplacedOnceLetGo) {
  TempFolder temp;
  const std::string root = temp.Path();
  const std::string target = root + "held.bmp";
  WriteFileBytes(target, "earlier");
  // Open without delete sharing, as a scanner does: the target cannot be replaced.
  HANDLE hold = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Checked before the thread starts: a fatal return with a thread not yet joined would end the
  // whole test program.
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  // Let go 200 ms after glim has closed its hidden new file (glim writes it
  // unshared, so it opens only then): glim is trying to replace the target.
  std::atomic<bool> glim_ended{false};
  // Has to be a thread, as RunGlim returns only once glim has ended. It uses this test's locals by
  // reference, so it is joined before any check that could return.
  std::thread scanner([&] {
    bool closed = false;
    while (!closed && !glim_ended) {
      for (const std::string& name : FilesIn(root)) {
        // Matches names that begin with .glim; held.bmp itself is passed over.
        if (name.rfind(".glim", 0) != 0) continue;
        // Shares everything, delete included, so that this short look does not itself stop glim
        // from moving the file.
        const HANDLE file = CreateFileA((root + name).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
          CloseHandle(file);
          closed = true;
        }
      }
      Sleep(2);
    }
    // If the loop ended because glim did, there is nothing to wait for and the target is let go at
    // once.
    if (closed) Sleep(200);
    CloseHandle(hold);
  });
  ProgramRun run = RunGlim("/left=0 /top=0 /width=4 /height=4 /file=" + target);
  // Set before the join: if the thread never saw the new file, this is what ends its loop.
  glim_ended = true;
  scanner.join();
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  const std::optional<Picture> saved = LoadBmp(target);
  ASSERT_TRUE(saved.has_value()) << ReadFileBytes(target);
  EXPECT_EQ(saved->Width, 4);
  // The new file has taken the target's name, so no .glim file may remain beside it.
  EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"held.bmp"}));
}

}  // namespace
}  // namespace glim::test
