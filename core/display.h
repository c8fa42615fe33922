#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/capture_bitmap.h"
#include "core/capture_rect.h"
#include "core/color.h"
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

// What the user chose on the screen with the mouse (Display::SelectArea).
struct AreaSelection {
  enum class Outcome : uint8_t {
    Dragged,    // Box: the rectangle dragged with the left button
    Clicked,    // Window: the window clicked (kNoWindow: none was under the pointer)
    Pictured,   // Box: the desktop's own chooser took the picture of Box, which
                // the next CopyScreen gives; it knows no place on the screen to
                // capture again, so each capture asks anew
    Cancelled,  // Escape or the right button
    Failed,     // Problem says why no choice could be made
  };
  Outcome Result = Outcome::Failed;
  ScreenBox Box;
  WindowId Window = kNoWindow;
  std::string Problem;
};

// What the program sees of and shows on the screen: the screen and its
// monitors, the windows, the copy of the screen, the cursor, the clipboard,
// the shell and message boxes.
class Display {
 public:
  virtual ~Display() = default;

  // False when the display cannot be reached; `problem` then names it
  // ("cannot open display :5"). The other screen services answer zeros then.
  [[nodiscard]] virtual bool ConnectDisplay(std::string* problem) = 0;
  // True when windows can be shown to the user (a message box, a viewer).
  virtual bool DisplayAvailable() = 0;
  virtual ScreenSize GetScreenSize() = 0;
  virtual ScreenBox GetWorkArea() = 0;
  // The monitors, the primary one first; empty when the system lists none.
  virtual std::vector<ScreenBox> GetMonitors() = 0;
  // The box that holds every monitor, where a monitor's capture is clipped.
  // On Windows it may start left of or above the primary screen (negative
  // coordinates); elsewhere it is the screen itself.
  virtual ScreenBox GetVirtualScreen() {
    const ScreenSize screen = GetScreenSize();
    return ScreenBox{0, 0, screen.Width, screen.Height};
  }

  // Windows
  virtual WindowId GetForegroundWindow() = 0;
  virtual WindowId FindWindowByTitle(const std::string& title) = 0;
  virtual std::optional<ScreenBox> GetWindowRect(WindowId window) = 0;  // frame included
  virtual std::optional<ScreenBox> GetClientRect(WindowId window) = 0;  // on the screen
  virtual bool IsMaximized(WindowId window) = 0;
  virtual void BringToFront(WindowId window) = 0;

  // Screen copy: fills `image` (already sized, 24 bits) from the screen block
  // whose top-left corner is (left, top). Only the part on the virtual screen
  // is copied (FindOnScreenPart); the rest stays as it is. `with_cursor` asks for the
  // mouse cursor in this copy: a desktop that can only have the system draw
  // it while it copies (Wayland's screen copy) does so; the others ignore it
  // and draw the cursor afterwards in DrawCursor. False when the screen could
  // not be read.
  [[nodiscard]] virtual bool CopyScreen(int32_t left, int32_t top, CaptureBitmap& image,
                                        bool with_cursor) = 0;
  // CopyScreen for a reader that already works on the image: publishes to
  // `rows` how many rows from the top are final while the copy goes on
  // (backends that copy in strips publish each strip). False when the copy
  // did not finish as one pass; the reader's work is then to be thrown away,
  // and CopyScreen called again. By default the rows come all at once.
  [[nodiscard]] virtual bool CopyScreenRows(int32_t left, int32_t top, CaptureBitmap& image,
                                            bool with_cursor, RowGate& rows) {
    if (!CopyScreen(left, top, image, with_cursor)) return false;
    rows.Publish(image.Height());
    return true;
  }
  // The system palette on palette displays; empty on true-colour displays.
  virtual std::vector<RgbColor> GetSystemPalette() = 0;
  // Bits per pixel of the display's own pixel format; 0 when it cannot be read.
  virtual int GetDisplayBitsPerPixel() = 0;
  // Cursor: where the pointer is on the screen; nothing when it cannot be read.
  virtual std::optional<CursorPoint> GetCursorPosition() = 0;
  // Draws the cursor the user sees at screen point `at` into `image`, whose
  // pixel (0, 0) is the screen point (left, top): its hot spot lands on
  // (at.X - left, at.Y - top) and what falls outside the image is cut off.
  // Nothing is drawn when there is no cursor.
  virtual void DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) = 0;

  // Lets the user choose the capture area with the mouse over the whole
  // screen: a drag gives a rectangle, a click the window under the pointer.
  // Connects to the display itself when it must. Waits as long as the user
  // takes (Escape always ends it), and no longer than the display lives. A
  // backend that shows something over the screen takes the picture of the
  // next CopyScreen so that none of it shows there.
  virtual AreaSelection SelectArea() = 0;

  [[nodiscard]] virtual bool SetClipboardImage(const ClipboardImage& image) = 0;
  [[nodiscard]] virtual bool ShellOpen(const std::string& path) = 0;
  // The help file this program opens: the manual beside the program or where
  // it is installed (the path it would have when it is missing).
  virtual std::string HelpFilePath() = 0;
  virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                              MessageIcon icon) = 0;
};

}  // namespace glim
