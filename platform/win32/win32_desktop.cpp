#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/escaped_text.h"
#include "core/on_screen_part.h"
#include "core/path_syntax.h"
#include "platform/platform_files.h"
#include "platform/win32/win32_area_chooser.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_cursor.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_screen_copy.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_windows.h"

namespace glim {

namespace {

// On a scaled display a program that does not say it knows about DPI sees
// shrunken coordinates and a stretched copy of the screen. Looked up by name:
// older systems have no such function and always give real pixels.
void UseRealPixels() {
  using SetAwareFunction = BOOL(WINAPI*)();
  const HMODULE user32 = GetModuleHandleA("user32.dll");
  if (!user32) return;
  // Through void*: a FARPROC is not the function's own type.
  const auto set_aware = reinterpret_cast<SetAwareFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
  if (set_aware) set_aware();
}

}  // namespace

Win32Desktop::Win32Desktop() { UseRealPixels(); }

bool Win32Desktop::ConnectDisplay(std::string*) {
  // Only the capture that begins right after a choice is cut from its picture.
  if (!frozen_for_next_capture_) frozen_ = CaptureBitmap{};
  frozen_for_next_capture_ = false;
  return true;
}

bool Win32Desktop::DisplayAvailable() { return true; }

std::vector<ScreenBox> Win32Desktop::GetMonitors() { return Win32Monitors(); }

ScreenBox Win32Desktop::GetVirtualScreen() { return Win32VirtualScreen(); }

ScreenSize Win32Desktop::GetScreenSize() { return Win32ScreenSize(); }

ScreenBox Win32Desktop::GetWorkArea() { return Win32WorkArea(); }

WindowId Win32Desktop::GetForegroundWindow() { return Win32ForegroundWindow(); }

WindowId Win32Desktop::FindWindowByTitle(const std::string& title) {
  return Win32FindWindow(title);
}

std::optional<ScreenBox> Win32Desktop::GetWindowRect(WindowId window) {
  return Win32WindowBox(window);
}

std::optional<ScreenBox> Win32Desktop::GetClientRect(WindowId window) {
  return Win32ClientBox(window);
}

bool Win32Desktop::IsMaximized(WindowId window) { return Win32IsMaximized(window); }

void Win32Desktop::BringToFront(WindowId window) { Win32BringToFront(window); }

// The cursor is drawn afterwards (DrawCursor), not by the copy.
bool Win32Desktop::CopyScreen(int32_t left, int32_t top, CaptureBitmap& image, bool) {
  if (frozen_.Empty()) return CopyWin32Screen(left, top, image);
  const OnScreenPart part = FindOnScreenPart(left, top, image.Width(), image.Height(), frozen_box_);
  const size_t bytes = static_cast<size_t>(part.Width) * 3;
  for (int32_t y = 0; y < part.Height; ++y) {
    std::memcpy(image.Row(part.ImageTop + y) + size_t{3} * part.ImageLeft,
                frozen_.Row(part.ScreenTop - frozen_box_.Top + y) +
                    size_t{3} * (part.ScreenLeft - frozen_box_.Left),
                bytes);
  }
  frozen_ = CaptureBitmap{};
  return true;
}

std::vector<RgbColor> Win32Desktop::GetSystemPalette() { return ReadWin32SystemPalette(); }

int Win32Desktop::GetDisplayBitsPerPixel() { return Win32ScreenBitsPerPixel(); }

std::optional<CursorPoint> Win32Desktop::GetCursorPosition() { return ReadWin32CursorPosition(); }

void Win32Desktop::DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) {
  DrawWin32Cursor(image, at, left, top);
}

// The chooser shows the screen as it was when it began, and the capture is
// cut from that picture: what the user chose on is what is saved.
AreaSelection Win32Desktop::SelectArea() {
  frozen_box_ = Win32VirtualScreen();
  AreaSelection chosen = ChooseWin32Area(frozen_);
  frozen_for_next_capture_ = !frozen_.Empty();
  return chosen;
}

bool Win32Desktop::SetClipboardImage(const ClipboardImage& image) {
  return PutWin32ClipboardImage(image);
}

bool Win32Desktop::ShellOpen(const std::string& path) { return OpenWithShell(path); }

std::string Win32Desktop::HelpFilePath() { return WithoutExtension(Win32ProgramPath()) + ".chm"; }

void Win32Desktop::ShowMessageBox(const std::string& text, const std::string& caption,
                                  MessageIcon icon) {
  ShowWin32MessageBox(text, caption, icon);
}

void Win32Desktop::Pause(int32_t milliseconds) {
  frozen_ = CaptureBitmap{};  // the screen moves on
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

void Win32Desktop::WriteFailureLine(std::string_view line) {
  // A GUI program started from a console window has no standard error unless
  // the caller handed one over (a redirection, a pipe): then the line goes
  // there; otherwise there is nowhere to say it, and it is dropped.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  // The line quotes names, titles and error texts from outside: escaped, it
  // stays one line and cannot command a console.
  std::string text = EscapedText(line);
  text += "\r\n";
  DWORD written = 0;
  WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

namespace {

// A GUI program has standard handles only when its caller handed them over.
HANDLE StandardHandle(StandardChannel channel) {
  const HANDLE handle =
      GetStdHandle(channel == StandardChannel::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

bool Win32Desktop::IsTerminal(StandardChannel channel) {
  const HANDLE handle = StandardHandle(channel);
  return handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR;
}

void Win32Desktop::WriteStandard(StandardChannel channel, std::string_view bytes) {
  const HANDLE handle = StandardHandle(channel);
  if (handle == nullptr) throw FileError("the program was given no standard output");
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      throw FileError(Win32ErrorText(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
}

std::tm Win32Desktop::LocalNow() { return Win32LocalNow(); }

std::string Win32Desktop::FormatShortDate(const std::tm& when) { return Win32ShortDateText(when); }

std::string Win32Desktop::FormatLongTime(const std::tm& when) { return Win32LongTimeText(when); }

bool Win32Desktop::IsExistingFile(const std::string& path) { return PlatformIsExistingFile(path); }

std::FILE* Win32Desktop::OpenScriptFile(const std::string& path, std::string* problem) {
  return PlatformOpenScriptFile(path, problem);
}

std::string Win32Desktop::FullFolderPath(const std::string& folder) {
  return PlatformFullFolderPath(folder);
}

bool Win32Desktop::CreateFolderTree(const std::string& full_path, std::string* problem) {
  return PlatformCreateFolderTree(full_path, problem);
}

std::unique_ptr<OutputFile> Win32Desktop::CreateOutputFile(const std::string& path) {
  return PlatformCreateOutputFile(path);
}

void Win32Desktop::CreateLogFile(const std::string& path) { PlatformCreateLogFile(path); }

void Win32Desktop::AppendToLogFile(const std::string& path, std::string_view text) {
  PlatformAppendToLogFile(path, text);
}

}  // namespace glim
