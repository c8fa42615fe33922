#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/capture_rect.h"
#include "core/color.h"
#include "core/output_file.h"
#include "core/row_gate.h"

namespace glim {

// A top-level window of the desktop; 0 is no window.
using WindowId = uint64_t;
inline constexpr WindowId kNoWindow = 0;

struct ScreenSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// A point on the screen: where the mouse pointer is.
struct CursorPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

// What goes on the clipboard: the image itself (for backends that hand over a
// native bitmap), and encoders of the forms other programs may ask for, which
// a backend calls only when it offers that form. The encoders may throw.
struct ClipboardImage {
  const CaptureBitmap* Image = nullptr;
  std::function<ByteBuffer()> EncodeBmp;  // a whole BMP file, 24 bits per pixel
  std::function<ByteBuffer()> EncodePng;  // a whole PNG file
};

enum class MessageIcon { None, Warning };

// The process's standard channels.
enum class StandardChannel { Output, Error };

// Every service the core needs from the desktop and the operating system.
// Implemented by the X11 and Win32 backends and by the tests' scripted desktop.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Display. False when it cannot be reached; `problem` then names it
  // ("cannot open display :5"). The other screen services answer zeros then.
  virtual bool ConnectDisplay(std::string* problem) = 0;
  // True when windows can be shown to the user (a message box, a viewer).
  virtual bool DisplayAvailable() = 0;
  virtual ScreenSize GetScreenSize() = 0;
  virtual ScreenBox GetWorkArea() = 0;
  // The monitors, the primary one first; empty when the system lists none.
  virtual std::vector<ScreenBox> GetMonitors() = 0;

  // Windows
  virtual WindowId GetForegroundWindow() = 0;
  virtual WindowId FindWindowByTitle(const std::string& title) = 0;
  virtual std::optional<ScreenBox> GetWindowRect(WindowId window) = 0;  // frame included
  virtual std::optional<ScreenBox> GetClientRect(WindowId window) = 0;  // on the screen
  virtual bool IsMaximized(WindowId window) = 0;
  virtual void BringToFront(WindowId window) = 0;

  // Screen copy: fills `image` (already sized, 24 bits) from the screen block
  // whose top-left corner is (left, top). Only the on-screen part is copied;
  // the rest stays as it is. False when the screen could not be read.
  virtual bool CopyScreen(int32_t left, int32_t top, CaptureBitmap& image) = 0;
  // CopyScreen for a reader that already works on the image: publishes to
  // `rows` how many rows from the top are final while the copy goes on
  // (backends that copy in strips publish each strip). False when the copy
  // did not finish as one pass; the reader's work is then to be thrown away,
  // and CopyScreen called again. By default the rows come all at once.
  virtual bool CopyScreenRows(int32_t left, int32_t top, CaptureBitmap& image, RowGate& rows) {
    if (!CopyScreen(left, top, image)) return false;
    rows.Publish(image.Height());
    return true;
  }
  // Whether the next CopyScreen is to show the mouse cursor. A desktop that
  // can only have the cursor drawn by the system while it copies (Wayland's
  // screen copy) keeps it for that one copy; the others ignore it and draw
  // the cursor afterwards in DrawCursor.
  virtual void SetCursorInScreenCopy(bool /*wanted*/) {}
  // The system palette on palette displays; empty on true-colour displays.
  virtual std::vector<RgbColor> GetSystemPalette() = 0;
  // Bits per pixel of the display's own pixel format (BMP files without /bpp).
  virtual int GetDisplayBitsPerPixel() = 0;
  // Cursor: where the pointer is on the screen; nothing when it cannot be read.
  virtual std::optional<CursorPoint> GetCursorPosition() = 0;
  // Draws the cursor the user sees at screen point `at` into `image`, whose
  // pixel (0, 0) is the screen point (left, top): its hot spot lands on
  // (at.X - left, at.Y - top) and what falls outside the image is cut off.
  // Nothing is drawn when there is no cursor.
  virtual void DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) = 0;

  virtual bool SetClipboardImage(const ClipboardImage& image) = 0;
  virtual bool ShellOpen(const std::string& path) = 0;
  // The help file this program opens: the manual beside the program or where
  // it is installed (the path it would have when it is missing).
  virtual std::string HelpFilePath() = 0;
  virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                              MessageIcon icon) = 0;
  virtual void Pause(int32_t milliseconds) = 0;
  // One line on the user's error channel (standard error), without its line
  // break: why a save failed, why nothing was captured, a display problem.
  virtual void ReportFailure(std::string_view line) = 0;
  // Standard output and error: whether a user's terminal reads them, and
  // their bytes as they stand. WriteStandard throws FileError when the bytes
  // cannot all be written (a closed pipe among the reasons).
  virtual bool IsTerminal(StandardChannel channel) = 0;
  virtual void WriteStandard(StandardChannel channel, std::string_view bytes) = 0;

  // Date and time, as text by the user's regional settings.
  virtual std::tm LocalNow() = 0;
  virtual std::string FormatShortDate(const std::tm& when) = 0;
  virtual std::string FormatLongTime(const std::tm& when) = 0;

  // Files and folders
  virtual bool IsExistingFile(const std::string& path) = 0;  // a folder does not count
  // Absolute form of a folder path, "." and ".." resolved as the system
  // resolves them (a ".." after a symbolic link goes up from its target),
  // ending in the separator.
  virtual std::string FullFolderPath(const std::string& folder) = 0;
  // Creates the folder and every missing parent; false with the reason in `problem`.
  [[nodiscard]] virtual bool CreateFolderTree(const std::string& full_path,
                                              std::string* problem) = 0;
  // A new file for `path` (see OutputFile). Throws FileError when its
  // temporary file cannot be created (a NUL in the path among the reasons).
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) = 0;
  // The log (/log): created empty once, then appended to one line at a time,
  // opened and closed for each so that a line once written is never lost.
  // Both throw FileError with the reason.
  virtual void CreateLogFile(const std::string& path) = 0;
  virtual void AppendToLogFile(const std::string& path, std::string_view text) = 0;
  virtual std::string ProgramPath() = 0;
};

}  // namespace glim
