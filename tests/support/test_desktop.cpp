/*
 * Stands in for the desktop in tests: the test sets public fields that script the answers, and the
 * methods record what the program asked for. DisplayReachable is shared by the connection,
 * monitor, size and copy methods, so a display lost during a copy is lost for them too. Screen
 * content is computed from coordinates, and the clock stands still unless a test moves it. File
 * calls are the exception: they pass straight to the platform functions.
 */
#include "tests/support/test_desktop.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform_files.h"

namespace glim {

// tm counts years from 1900 and months from 0, so this is 6/19/2005 10:22:17 PM, the prefix
// ProgramFixture::Log expects on each log line.
std::tm SampleTime() {
  std::tm t{};
  t.tm_year = 2005 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 19;
  t.tm_hour = 22;
  t.tm_min = 22;
  t.tm_sec = 17;
  return t;
}

TestDesktop::TestDesktop() : Now(SampleTime()) {}

// Red and green hold the low bytes of x and y, blue their next bits, so each point from 0 to 4095
// both ways has its own colour. For x = 300, y = 520 this gives 44, 8 and 1 * 16 + 2 = 18.
RgbColor TestDesktop::ScreenPixel(int32_t x, int32_t y) const {
  return RgbColor{static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                  static_cast<uint8_t>((x >> 8) * 16 + (y >> 8))};
}

bool TestDesktop::ConnectDisplay(std::string* problem) {
  if (!DisplayReachable) *problem = "cannot open display :99";
  return DisplayReachable;
}

bool TestDesktop::DisplayAvailable() { return DisplayReachable; }

std::vector<ScreenBox> TestDesktop::GetMonitors() {
  return DisplayReachable ? Monitors : std::vector<ScreenBox>{};
}

ScreenBox TestDesktop::GetVirtualScreen() {
  if (VirtualScreen) return *VirtualScreen;
  return Desktop::GetVirtualScreen();
}

ScreenSize TestDesktop::GetScreenSize() { return DisplayReachable ? Screen : ScreenSize{}; }
ScreenBox TestDesktop::GetWorkArea() { return DisplayReachable ? WorkAreaBox : ScreenBox{}; }
WindowId TestDesktop::GetForegroundWindow() { return Foreground; }

// A window's id is its index in Windows plus one, so removing an entry shifts the ids after it.
// Among equal titles the first wins.
WindowId TestDesktop::FindWindowByTitle(const std::string& title) {
  for (size_t i = 0; i < Windows.size(); ++i) {
    if (Windows[i].Title == title) return i + 1;
  }
  return kNoWindow;
}

// The pointer leads into Windows and holds only until that vector changes.
const TestDesktop::Window* TestDesktop::Find(WindowId window) const {
  if (window == kNoWindow || window > Windows.size()) return nullptr;
  return &Windows[window - 1];
}

std::optional<ScreenBox> TestDesktop::GetWindowRect(WindowId window) {
  const Window* w = Find(window);
  if (w == nullptr) return std::nullopt;
  return w->Frame;
}

std::optional<ScreenBox> TestDesktop::GetClientRect(WindowId window) {
  const Window* w = Find(window);
  if (w == nullptr) return std::nullopt;
  return w->Client;
}

bool TestDesktop::IsMaximized(WindowId window) {
  const Window* w = Find(window);
  return w != nullptr && w->Maximized;
}

// Only records the request; Foreground stays as the test set it.
void TestDesktop::BringToFront(WindowId window) { Raised.push_back(window); }

bool TestDesktop::CopyScreenRows(int32_t left, int32_t top, CaptureBitmap& image, bool with_cursor,
                                 RowGate& rows) {
  // Counts each call, whichever of the paths below it takes.
  ++RowCopies;
  if (RowStrip <= 0) return Display::CopyScreenRows(left, top, image, with_cursor, rows);
  if (RowCopyGivesUp) {
    // A first strip that a second copy will not give, then nothing more.
    for (int32_t y = 0; y < image.Height(); ++y) std::fill_n(image.Row(y), image.Width() * 3, 7);
    // Publishes rows and still reports failure, without going through CopyScreen, so Copies does
    // not grow.
    rows.Publish(RowStrip);
    return false;
  }
  // The whole block first, then its rows handed out strip by strip.
  if (!CopyScreen(left, top, image, with_cursor)) return false;
  // With 25 rows and a strip of 10 this publishes 10 and 20, and the last call 25. The strict
  // comparison keeps a height of 20 from being published twice.
  for (int32_t done = RowStrip; done < image.Height(); done += RowStrip) rows.Publish(done);
  rows.Publish(image.Height());
  return true;
}

bool TestDesktop::CopyScreen(int32_t left, int32_t top, CaptureBitmap& image, bool with_cursor) {
  // Checked before the copy is recorded: with a limit of 2, two copies succeed and the third loses
  // the display. Failed copies do not appear in Copies.
  if (Copies.size() >= CopiesBeforeDisplayLost) DisplayReachable = false;
  if (!DisplayReachable) return false;
  Copies.push_back(CaptureRect{left, top, image.Width(), image.Height()});
  CursorAsked.push_back(with_cursor);
  const ScreenBox bounds = GetVirtualScreen();
  for (int y = 0; y < image.Height(); ++y) {
    // Added in 64 bits, because `top` plus `y` may pass the int32_t range. Points outside the
    // virtual screen are skipped, so their pixels keep what the image held before.
    const int64_t sy = int64_t{top} + y;
    if (sy < bounds.Top || sy >= bounds.Bottom) continue;
    for (int x = 0; x < image.Width(); ++x) {
      const int64_t sx = int64_t{left} + x;
      if (sx < bounds.Left || sx >= bounds.Right) continue;
      image.SetPixel(x, y, ScreenPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
    }
  }
  return true;
}

std::vector<RgbColor> TestDesktop::GetSystemPalette() { return SystemPalette; }
int TestDesktop::GetDisplayBitsPerPixel() { return DisplayBits; }
std::optional<CursorPoint> TestDesktop::GetCursorPosition() {
  if (!Cursor) return std::nullopt;
  return Cursor->At;
}

void TestDesktop::DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) {
  // Turns the screen position into one inside the image: a cursor at X 110 with `left` 100 lands
  // at 10. It is negative when the cursor lies left of or above the image.
  if (Cursor) BlendCursor(Cursor->Image, image, int64_t{at.X} - left, int64_t{at.Y} - top);
}

AreaSelection TestDesktop::SelectArea() {
  // Notes how many pauses and copies came before this request, so a test can check the order of
  // events.
  SelectionsAsked.push_back({Pauses.size(), Copies.size()});
  const size_t asked = SelectionsAsked.size();
  // Once the scripted answers run out, each further request is cancelled: with one entry in
  // Selections, the second call gets Cancelled.
  if (asked > Selections.size()) {
    AreaSelection cancelled;
    cancelled.Result = AreaSelection::Outcome::Cancelled;
    return cancelled;
  }
  return Selections[asked - 1];
}

bool TestDesktop::SetClipboardImage(const ClipboardImage& image) {
  if (!ClipboardSucceeds) return false;
  // Keeps the image itself rather than the pointer to it, so `image.Image` must not be null.
  ClipboardImages.push_back(*image.Image);
  return true;
}

bool TestDesktop::ShellOpen(const std::string& path) {
  // Recorded even when the call is set to fail.
  ShellOpened.push_back(path);
  return ShellOpenSucceeds;
}

void TestDesktop::ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
  MessageBoxes.push_back({text, caption, icon});
}

void TestDesktop::WriteFailureLine(std::string_view line) { Failures.emplace_back(line); }

std::string TestDesktop::HelpFilePath() { return HelpFile; }

bool TestDesktop::IsTerminal(StandardChannel channel) {
  return channel == StandardChannel::Output ? OutputIsTerminal : ErrorIsTerminal;
}

void TestDesktop::WriteStandard(StandardChannel channel, std::string_view bytes) {
  if (channel == StandardChannel::Error) {
    StandardError.append(bytes);
    return;
  }
  // Throws before anything is appended, so StandardOutput keeps only what was written earlier.
  // Standard error still works.
  if (OutputBroken) throw FileError("Broken pipe");
  StandardOutput.append(bytes);
}

// Returns at once, so scripted delays cost a test no time.
void TestDesktop::Pause(int32_t milliseconds) { Pauses.push_back(milliseconds); }
std::tm TestDesktop::LocalNow() { return Now; }

// Builds the date by hand, so the result does not depend on the machine's locale.
std::string TestDesktop::FormatShortDate(const std::tm& when) {
  return std::to_string(when.tm_mon + 1) + "/" + std::to_string(when.tm_mday) + "/" +
         std::to_string(when.tm_year + 1900);
}

std::string TestDesktop::FormatLongTime(const std::tm& when) {
  // Hours 0 and 12 both show as 12, told apart by AM and PM; 22 becomes 10 PM.
  const int hour12 = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, when.tm_min, when.tm_sec,
                when.tm_hour < 12 ? "AM" : "PM");
  return buffer;
}

bool TestDesktop::IsExistingFile(const std::string& path) { return PlatformIsExistingFile(path); }

std::FILE* TestDesktop::OpenScriptFile(const std::string& path, std::string* problem) {
  return PlatformOpenScriptFile(path, problem);
}

std::string TestDesktop::FullFolderPath(const std::string& folder) {
  return PlatformFullFolderPath(folder);
}

bool TestDesktop::CreateFolderTree(const std::string& full_path, std::string* problem) {
  return PlatformCreateFolderTree(full_path, problem);
}

std::unique_ptr<OutputFile> TestDesktop::CreateOutputFile(const std::string& path) {
  return PlatformCreateOutputFile(path);
}

void TestDesktop::CreateLogFile(const std::string& path) { PlatformCreateLogFile(path); }

void TestDesktop::AppendToLogFile(const std::string& path, std::string_view text) {
  PlatformAppendToLogFile(path, text);
}

}  // namespace glim
