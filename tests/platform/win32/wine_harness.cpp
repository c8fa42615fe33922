/*
 * Gives the Win32 tests a screen of fixed size, real windows and processes, scratch folders, and
 * simple ways to read files and bitmaps back. The first run of the test program starts itself
 * again inside a named desktop and passes on the exit status; an environment variable tells the
 * inner run to carry on with the tests. Test windows belong to a separate program, started through
 * StartedProcess, then found by class and title and waited for. Failures mostly show as empty or
 * false results, not exceptions, so callers check before they go on.
 */
#include "tests/platform/win32/wine_harness.h"

#include <cstdio>
#include <cstdlib>

#include "tests/platform/win32/test_pattern.h"

namespace glim::test {

namespace {

// Names the registry value, the desktop created and the desktop the child starts in; the three
// must agree for the size to apply.
constexpr char kDesktopName[] = "glimtest";
constexpr char kInsideVariable[] = "GLIM_TEST_DESKTOP";

// "/build/glim.exe" becomes "Z:\build\glim.exe"; a path with a drive letter only has its slashes
// turned.
std::string WindowsPath(std::string path) {
  // A path from the build (a Unix path under Wine) reached through drive Z:.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

std::optional<int> RunInsideTestDesktop() {
  if (std::getenv(kInsideVariable)) return std::nullopt;
  // Wine gives a desktop named under HKCU\Software\Wine\Explorer\Desktops a
  // window of that size: the screen every test sees.
  HKEY key;
  // Done before CreateDesktopA, so the size is there when the desktop is made. A failure here does
  // not stop the run.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const std::string size = std::to_string(kDesktopWidth) + "x" + std::to_string(kDesktopHeight);
    // The size counts the closing NUL, as REG_SZ data should: "1024x768" is 9 bytes.
    RegSetValueExA(key, kDesktopName, 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                   static_cast<DWORD>(size.size() + 1));
    RegCloseKey(key);
  }
  HDESK desktop = CreateDesktopA(kDesktopName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop) {
    std::fprintf(stderr, "cannot create the test desktop (error %lu)\n", GetLastError());
    return 1;
  }
  // The child inherits this environment. Without the variable it would take itself for the outer
  // run and start yet another.
  SetEnvironmentVariableA(kInsideVariable, "1");
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.lpDesktop = const_cast<char*>(kDesktopName);
  PROCESS_INFORMATION process{};
  // The same command line again, so test filters and other options reach the inner run. The copy
  // is there because CreateProcessA takes a writable buffer.
  std::string command_line = GetCommandLineA();
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &start, &process)) {
    std::fprintf(stderr, "cannot start the tests in their desktop (error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // Stays 1, a failure, if the status cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Held until the child has ended, so the desktop outlives the tests in it.
  CloseDesktop(desktop);
  return static_cast<int>(code);
}

std::string TestProgramFolder() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, n);
  // Keeps the last separator: "C:\t\a.exe" gives "C:\t\". With no separator, npos + 1 is 0 and the
  // result is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string GlimProgram() {
#ifdef GLIM_WINDOWS_PROGRAM
  return WindowsPath(GLIM_WINDOWS_PROGRAM);
#else
  return TestProgramFolder() + "glim.exe";
#endif
}

// Collects output in temporary files, not pipes: a program that writes a lot cannot block on a
// full pipe while this one only waits for its end.
ProgramRun RunProgram(const std::string& command_line, DWORD timeout_ms,
                      const std::string& folder) {
  ProgramRun run;
  // TRUE makes the file handles inheritable; the child could not write to them otherwise.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  char temp[MAX_PATH];
  char err_name[MAX_PATH];
  char out_name[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // The 0 makes the system pick a free name and create the file; CREATE_ALWAYS then opens it anew.
  GetTempFileNameA(temp, "ger", 0, err_name);
  GetTempFileNameA(temp, "gou", 0, out_name);
  HANDLE err =
      CreateFileA(err_name, GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  HANDLE out =
      CreateFileA(out_name, GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullptr;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION process{};
  std::string line = command_line;
  run.Started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &start, &process) != 0;
  if (run.Started) {
    if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_TIMEOUT) {
      run.TimedOut = true;
      TerminateProcess(process.hProcess, 255);
      // TerminateProcess returns before the process is gone, so this waits for the end; the exit
      // code is then normally 255.
      WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(err);
  CloseHandle(out);
  // Both are empty when the program did not start.
  run.Err = ReadFileBytes(err_name);
  run.Out = ReadFileBytes(out_name);
  DeleteFileA(err_name);
  DeleteFileA(out_name);
  return run;
}

StartedProcess::StartedProcess(const std::string& command_line) {
  STARTUPINFOA start{};
  start.cb = sizeof start;
  std::string line = command_line;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process_)) {
    // Null handles make Ok() false and turn WaitEnd and the destructor into no-ops.
    process_ = PROCESS_INFORMATION{};
  }
}

StartedProcess::~StartedProcess() {
  if (!process_.hProcess) return;
  // A timeout of 0 only asks whether it still runs.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 255);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool StartedProcess::WaitEnd(DWORD timeout_ms, DWORD* exit_code) {
  // False both for a process that never started and for one still running; `exit_code` is then
  // left untouched.
  if (!process_.hProcess || WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) {
    return false;
  }
  if (exit_code) GetExitCodeProcess(process_.hProcess, exit_code);
  return true;
}

TestWindow::TestWindow(const std::string& title, int left, int top, int width, int height, int base,
                       const std::string& options) {
  // The program path and the title are quoted because either may hold spaces.
  const std::string line = "\"" + TestProgramFolder() + "glim_test_window.exe\" \"" + title +
                           "\" " + std::to_string(left) + " " + std::to_string(top) + " " +
                           std::to_string(width) + " " + std::to_string(height) + " " +
                           std::to_string(base) + " " + options;
  process_ = std::make_unique<StartedProcess>(line);
  if (!process_->Ok()) return;
  // The window is there once its thread waits for input with nothing left
  // to do: created, shown and painted.
  for (int i = 0; i < 200 && !window_; ++i) {
    window_ = FindWindowA("GlimTestWindow", title.c_str());
    if (!window_) Sleep(25);
  }
  if (window_) {
    DWORD_PTR result = 0;
    // WM_NULL does nothing, but the call returns only once the window's thread has taken it or 5
    // seconds are over. The second one waits again after the repaint.
    SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result);
  }
}

// Asks the window to close and allows 5 seconds; a process still running then is ended by
// StartedProcess's destructor.
TestWindow::~TestWindow() {
  if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
  if (process_) process_->WaitEnd(5000);
}

RECT TestWindow::Frame() const {
  RECT r{};
  GetWindowRect(window_, &r);
  return r;
}

RECT TestWindow::Client() const {
  RECT r{};
  GetClientRect(window_, &r);
  // The client rectangle starts at 0,0, so its corner's place on the screen is added.
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  OffsetRect(&r, origin.x, origin.y);
  return r;
}

TempFolder::TempFolder() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  static int serial = 0;
  // The process id keeps test programs running side by side apart, the serial the folders within
  // one: "glimtest-1234-1\", then "glimtest-1234-2\".
  path_ = std::string(temp) + "glimtest-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(++serial) + "\\";
  CreateDirectoryA(path_.c_str(), nullptr);
}

namespace {

// `folder` must end in "\", since names are appended directly.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + name;
      // Clears the read-only attribute, which would stop the deletion.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + "\\");
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // Works only on an empty folder, so it comes after the contents and after the search handle is
  // closed.
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempFolder::~TempFolder() { RemoveTree(path_); }

std::optional<Picture> ReadBitmap(HBITMAP bitmap) {
  BITMAP b{};
  if (!bitmap || !GetObjectA(bitmap, sizeof b, &b)) return std::nullopt;
  Picture picture;
  picture.Width = b.bmWidth;
  picture.Height = b.bmHeight;
  picture.Pixels.resize(static_cast<size_t>(b.bmWidth) * b.bmHeight);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = b.bmWidth;
  // A negative height asks for the top row first; at 32 bits a pixel there is no row padding, so
  // Pixels is filled directly.
  info.bmiHeader.biHeight = -b.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(b.bmHeight),
                             picture.Pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != b.bmHeight) return std::nullopt;
  // The fourth byte carries no colour and may hold anything, so it is cleared before comparisons.
  for (uint32_t& p : picture.Pixels) p &= 0xFFFFFF;
  return picture;
}

std::optional<Picture> LoadBmp(const std::string& path) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) return std::nullopt;
  auto picture = ReadBitmap(bitmap);
  DeleteObject(bitmap);
  return picture;
}

uint32_t PatternPixel(int x, int y, int base) {
  // The base is cut to a byte, so 256 gives the same pattern as 0.
  const PatternColor c = PatternAt(x, y, static_cast<uint8_t>(base));
  return (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened reads as empty, just like one with no bytes.
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(f);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Replaces whatever the file held; if it cannot be opened, nothing is written or reported.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}

// Gives bare names in the order the system lists them, unsorted, with folders among them; an
// unreadable folder gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

}  // namespace glim::test
