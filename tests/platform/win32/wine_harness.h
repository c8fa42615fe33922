#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glim::test {

// The virtual desktop every test runs in: a Wine desktop window of its own,
// with Windows-style frames and no X window manager in between.
inline constexpr int kDesktopWidth = 1024;
inline constexpr int kDesktopHeight = 768;

// Runs the test program again inside that desktop and returns its exit
// status; nothing when this process already is the one inside.
std::optional<int> RunInsideTestDesktop();

// The folder of this test program, ending in "\".
std::string TestProgramFolder();
// glim.exe as built beside the tests (GLIM_WINDOWS_PROGRAM).
std::string GlimProgram();

struct ProgramRun {
  bool Started = false;
  bool TimedOut = false;
  DWORD ExitCode = 0;
  std::string Out;  // what it wrote to standard output
  std::string Err;  // what it wrote to standard error
};

// Runs `command_line` (program path included, quoted as a user would) with
// its standard output and error collected, in `folder` when one is given.
ProgramRun RunProgram(const std::string& command_line, DWORD timeout_ms = 20000,
                      const std::string& folder = "");

// A process started and left running; ended (and waited for) by Stop().
class StartedProcess {
 public:
  explicit StartedProcess(const std::string& command_line);
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess();
  bool Ok() const { return process_.hProcess != nullptr; }
  // True when it ended within `timeout_ms`; its status in `exit_code`.
  bool WaitEnd(DWORD timeout_ms, DWORD* exit_code = nullptr);
  DWORD Id() const { return process_.dwProcessId; }

 private:
  PROCESS_INFORMATION process_{};
};

// The test window (glim_test_window.exe): started, shown and painted before
// the constructor returns; closed by the destructor.
class TestWindow {
 public:
  TestWindow(const std::string& title, int left, int top, int width, int height, int base,
             const std::string& options = "");
  ~TestWindow();
  HWND Get() const { return window_; }
  RECT Frame() const;
  RECT Client() const;  // on the screen

 private:
  std::unique_ptr<StartedProcess> process_;
  HWND window_ = nullptr;
};

// A folder of its own under the temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }  // ends in "\"

 private:
  std::string path_;
};

// Pixels as 0x00RRGGBB, rows top first.
struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// A BMP file read by the system's own loader; nothing when it will not load.
std::optional<Picture> LoadBmp(const std::string& path);
// Any bitmap handle's pixels, through GetDIBits.
std::optional<Picture> ReadBitmap(HBITMAP bitmap);

uint32_t PatternPixel(int x, int y, int base);

bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Names of the files in `folder` (hidden ones included).
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace glim::test
