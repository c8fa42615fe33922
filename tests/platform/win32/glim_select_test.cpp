// glim.exe choosing its area with the mouse: the mouse and the keyboard
// driven through the system's input queue (SendInput), as a user's hands
// drive them, over a test window of known pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_area_chooser.h"
#include "tests/platform/win32/wine_harness.h"

namespace glim::test {
namespace {

std::string Glim() { return "\"" + GlimProgram() + "\""; }

void Send(INPUT input) { ASSERT_EQ(SendInput(1, &input, sizeof input), 1u); }

// Moves the pointer to the screen point (x, y) of the virtual screen.
void MouseTo(int x, int y) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute positions run from 0 to 65535 across the virtual screen;
  // rounded up, they land on the pixel meant.
  input.mi.dx = static_cast<LONG>(((x - left) * 65535 + width - 2) / (width - 1));
  input.mi.dy = static_cast<LONG>(((y - top) * 65535 + height - 2) / (height - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  Send(input);
  // Wine moves its pointer through the X server, whose reports may come
  // late, and systems round the scale their own way: the pointer is put
  // right until it has rested on the point for a while.
  int still = 0;
  for (int i = 0; i < 300 && still < 5; ++i) {
    POINT at{};
    if (GetCursorPos(&at) && at.x == x && at.y == y) {
      ++still;
    } else {
      still = 0;
      if (i % 10 == 9) SetCursorPos(x, y);
    }
    Sleep(20);
  }
}

void Mouse(DWORD flag) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flag;
  Send(input);
  Sleep(30);
}

void Key(WORD key) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  Send(input);
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  Send(input);
  Sleep(30);
}

// glim.exe running in the background on this test's own desktop, where the
// chooser's window must show, its standard error collected; a test that
// fails half way leaves it choosing, and closing the chooser ends it.
class BackgroundGlim {
 public:
  explicit BackgroundGlim(const std::string& options) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    GetTempFileNameA(temp, "gse", 0, err_name_);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE err = CreateFileA(err_name_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    char desktop[256] = {};
    DWORD length = 0;
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop,
                              sizeof desktop, &length);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.lpDesktop = desktop;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdError = err;
    std::string line = Glim() + " " + options;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process_)) {
      process_ = PROCESS_INFORMATION{};
    }
    CloseHandle(err);
  }
  ~BackgroundGlim() {
    if (process_.hProcess) {
      if (const HWND chooser = FindWindowA(kWin32ChooserClass, nullptr)) {
        PostMessageA(chooser, WM_CLOSE, 0, 0);
      }
      Finish();
    }
    DeleteFileA(err_name_);
  }
  bool Ok() const { return process_.hProcess != nullptr; }
  // Waits (a bounded time) for glim to end.
  ProgramRun Finish() {
    ProgramRun run;
    if (!process_.hProcess) return run;
    run.Started = true;
    if (WaitForSingleObject(process_.hProcess, 60000) == WAIT_TIMEOUT) {
      run.TimedOut = true;
      TerminateProcess(process_.hProcess, 255);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    GetExitCodeProcess(process_.hProcess, &run.ExitCode);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = PROCESS_INFORMATION{};
    run.Err = ReadFileBytes(err_name_);
    return run;
  }

 private:
  PROCESS_INFORMATION process_{};
  char err_name_[MAX_PATH] = {};
};

// The chooser's window, once it shows.
HWND WaitForChooser() {
  for (int i = 0; i < 400; ++i) {
    const HWND chooser = FindWindowA(kWin32ChooserClass, nullptr);
    if (chooser && IsWindowVisible(chooser)) return chooser;
    Sleep(50);
  }
  return nullptr;
}

uint32_t ScreenPixel(int x, int y) {
  const HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

int PatternMismatches(const Picture& picture, int base, int dx, int dy) {
  int wrong = 0;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      if (picture.At(x, y) != PatternPixel(x + dx, y + dy, base)) ++wrong;
    }
  }
  return wrong;
}

// The saved rectangle is exactly the one dragged, both corner pixels
// inside, and holds the window's pixels only: the outline that showed while
// dragging is drawn over the chooser's copy of the screen, never into it.
TEST(GlimSelect, ADragGivesTheExactRectangleWithoutThePixelsOfTheOutline) {
  TestWindow window("Glim Select Drag", 100, 80, 600, 420, 77);
  ASSERT_TRUE(window.Get());
  const RECT client = window.Client();
  TempFolder temp;
  BackgroundGlim glim("/select /file=" + temp.Path() + "drag.bmp");
  ASSERT_TRUE(WaitForChooser()) << "no chooser window";
  const int x0 = client.left + 10, y0 = client.top + 20;
  MouseTo(x0, y0);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MouseTo(x0 + 100, y0 + 60);
  // The white middle line of the outline runs two pixels above the rectangle.
  bool outlined = false;
  for (int i = 0; i < 100 && !outlined; ++i, Sleep(20)) {
    outlined = ScreenPixel(x0 + 50, y0 - 2) == 0xffffff;
  }
  EXPECT_TRUE(outlined) << "no outline while dragging";
  MouseTo(x0 + 199, y0 + 119);
  Mouse(MOUSEEVENTF_LEFTUP);
  const ProgramRun run = glim.Finish();
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  const auto picture = LoadBmp(temp.Path() + "drag.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width, 200);
  EXPECT_EQ(picture->Height, 120);
  EXPECT_EQ(PatternMismatches(*picture, 77, 10, 20), 0);
}

TEST(GlimSelect, EscapeOrTheRightButtonCancelsAndLeavesTheEarlierFile) {
  TestWindow window("Glim Select Cancel", 100, 80, 400, 300, 55);
  ASSERT_TRUE(window.Get());
  TempFolder temp;
  const std::string target = temp.Path() + "kept.bmp";
  const struct {
    const char* name;
    void (*hands)();
  } cases[] = {
      {"Escape", [] { Key(VK_ESCAPE); }},
      {"EscapeWhileDragging",
       [] {
         MouseTo(200, 200);
         Mouse(MOUSEEVENTF_LEFTDOWN);
         MouseTo(300, 260);
         Key(VK_ESCAPE);
         Mouse(MOUSEEVENTF_LEFTUP);
       }},
      {"RightButton",
       [] {
         Mouse(MOUSEEVENTF_RIGHTDOWN);
         Mouse(MOUSEEVENTF_RIGHTUP);
       }},
  };
  for (const auto& c : cases) {
    WriteFileBytes(target, "the earlier capture");
    BackgroundGlim glim("/select /file=" + target + " /log=" + temp.Path() + "run.log");
    ASSERT_TRUE(WaitForChooser()) << c.name;
    MouseTo(250, 250);
    c.hands();
    const ProgramRun run = glim.Finish();
    EXPECT_FALSE(run.TimedOut) << c.name;
    EXPECT_EQ(run.ExitCode, 1u) << c.name;
    EXPECT_EQ(run.Err, "glim: selection cancelled\r\n") << c.name;
    EXPECT_EQ(ReadFileBytes(target), "the earlier capture") << c.name;
    EXPECT_NE(ReadFileBytes(temp.Path() + "run.log").find("  Selection cancelled.\r\n"),
              std::string::npos)
        << c.name;
    EXPECT_EQ(FindWindowA(kWin32ChooserClass, nullptr), nullptr) << c.name;
  }
}

TEST(GlimSelect, AClickGivesTheWindowUnderThePointer) {
  TestWindow window("Glim Select Click", 150, 120, 340, 260, 99);
  ASSERT_TRUE(window.Get());
  const RECT client = window.Client();
  TempFolder temp;
  BackgroundGlim glim("/select /client /file=" + temp.Path() + "click.bmp");
  ASSERT_TRUE(WaitForChooser());
  MouseTo(client.left + 40, client.top + 30);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MouseTo(client.left + 42, client.top + 31);
  Mouse(MOUSEEVENTF_LEFTUP);
  const ProgramRun run = glim.Finish();
  EXPECT_EQ(run.ExitCode, 0u) << run.Err;
  const auto picture = LoadBmp(temp.Path() + "click.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width, client.right - client.left);
  EXPECT_EQ(picture->Height, client.bottom - client.top);
  EXPECT_EQ(PatternMismatches(*picture, 99, 0, 0), 0);
}

}  // namespace
}  // namespace glim::test
