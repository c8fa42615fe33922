/*
 * Answers desktop calls for an X server. Calls that need the server get the connection from Live()
 * and fall back to an empty, zero or failure result when it gives none. An area choice spans
 * several calls: SelectArea has FreezeScreen take a picture before the outline shows, the next
 * ConnectDisplay lets that picture stand, and the first CopyScreen or CopyScreenRows cuts its
 * block from it and drops it. A Pause or a further ConnectDisplay drops it too, and copies then
 * read the live screen.
 */
#include "platform/x11/x11_desktop.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "capture/cursor_overlay.h"
#include "core/on_screen_part.h"
#include "platform/posix/message_lines.h"
#include "platform/posix/xdg_open.h"
#include "platform/x11/x11_area_chooser.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_cursor.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_windows.h"

namespace glim {

namespace {

// X window ids have 32 bits. A larger value is turned into None rather than cut short: 0x100000005
// would otherwise name window 5.
xcb_window_t ToXWindow(WindowId window) {
  if (window > std::numeric_limits<uint32_t>::max()) return XCB_WINDOW_NONE;
  return static_cast<xcb_window_t>(window);
}

}  // namespace

// XCB reports a server that goes away as the connection's error state and
// raises no SIGPIPE, so nothing here needs a signal handler.
X11Desktop::X11Desktop(std::string display_name) : display_name_(std::move(display_name)) {}

// The body runs before members are destroyed, so connection_ still exists while the screen copy
// lets go of its resources.
X11Desktop::~X11Desktop() { screen_copy_.Release(); }

bool X11Desktop::ConnectDisplay(std::string* problem) {
  // Only the capture that begins right after a choice is cut from its picture.
  if (!frozen_for_next_capture_) frozen_ = CaptureBitmap{};
  // Cleared on each call, so the picture outlives just one ConnectDisplay after the choice.
  frozen_for_next_capture_ = false;
  // Under Wayland an X server shows only X clients.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    ReportFailureOnce(
        "WAYLAND_DISPLAY is set: only X clients can be seen; other windows capture "
        "as black");
  }
  return connection_.Connect(display_name_, problem, [this] {
    screen_copy_.Release();
    // Another server may give the same id to a different manager, which PutImageOnClipboard would
    // then skip without asking.
    silent_clipboard_manager_ = XCB_WINDOW_NONE;  // window ids of another connection
  });
}

X11Connection* X11Desktop::Live() {
  return connection_.Live([this](std::string* problem) { return ConnectDisplay(problem); });
}

bool X11Desktop::DisplayAvailable() { return Live() != nullptr; }

std::vector<ScreenBox> X11Desktop::GetMonitors() {
  X11Connection* x = Live();
  return x ? ReadMonitors(*x) : std::vector<ScreenBox>{};
}

ScreenSize X11Desktop::GetScreenSize() {
  X11Connection* x = Live();
  return x ? ReadScreenSize(*x) : ScreenSize{};
}

ScreenBox X11Desktop::GetWorkArea() {
  X11Connection* x = Live();
  return x ? ReadWorkArea(*x) : ScreenBox{};
}

WindowId X11Desktop::GetForegroundWindow() {
  X11Connection* x = Live();
  return x ? ReadActiveWindow(*x) : kNoWindow;
}

WindowId X11Desktop::FindWindowByTitle(const std::string& title) {
  X11Connection* x = Live();
  return x ? FindClientByTitle(*x, title) : kNoWindow;
}

std::optional<ScreenBox> X11Desktop::GetWindowRect(WindowId window) {
  X11Connection* x = Live();
  return x ? ReadFrameBox(*x, ToXWindow(window)) : std::nullopt;
}

std::optional<ScreenBox> X11Desktop::GetClientRect(WindowId window) {
  X11Connection* x = Live();
  return x ? ReadClientBox(*x, ToXWindow(window)) : std::nullopt;
}

bool X11Desktop::IsMaximized(WindowId window) {
  X11Connection* x = Live();
  return x && ReadMaximized(*x, ToXWindow(window));
}

void X11Desktop::BringToFront(WindowId window) {
  if (X11Connection* x = Live()) ActivateWindow(*x, ToXWindow(window));
}

// The cursor flag is ignored here; DrawCursor blends the cursor in separately. With a frozen
// picture no connection is needed.
bool X11Desktop::CopyScreen(int32_t left, int32_t top, CaptureBitmap& image, bool) {
  if (!frozen_.Empty()) {
    CopyFrozen(left, top, image);
    return true;
  }
  X11Connection* x = Live();
  return x && screen_copy_.Copy(*x, left, top, image);
}

bool X11Desktop::CopyScreenRows(int32_t left, int32_t top, CaptureBitmap& image, bool,
                                RowGate& rows) {
  if (!frozen_.Empty()) {
    CopyFrozen(left, top, image);
    // The frozen block is copied whole, so its full height is published at once, after the last
    // row is written.
    rows.Publish(image.Height());
    return true;
  }
  X11Connection* x = Live();
  return x && screen_copy_.CopyInOnePass(*x, left, top, image, rows);
}

std::vector<RgbColor> X11Desktop::GetSystemPalette() {
  // Every capture is 24-bit: the pixels of a colormap visual are turned into
  // their colours as they are copied.
  return {};
}

// This is the storage size of a pixel, not the colour depth: a root of depth 24 is commonly stored
// in 32 bits.
int X11Desktop::GetDisplayBitsPerPixel() {
  X11Connection* x = Live();
  return x ? x->RootBitsPerPixel() : 0;
}

std::optional<CursorPoint> X11Desktop::GetCursorPosition() {
  X11Connection* x = Live();
  if (!x) return std::nullopt;
  // The position comes with the cursor image, so without XFixes there is no position either.
  const auto cursor = ReadCursorImage(*x);
  if (!cursor) return std::nullopt;
  return cursor->At;
}

void X11Desktop::DrawCursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) {
  X11Connection* x = Live();
  if (!x) return;
  // The XFixes image is already the cursor the user sees, whichever client set it.
  if (const auto cursor = ReadCursorImage(*x)) {
    // Turns screen into image coordinates: a cursor at X 500 in an image whose left is 480 lands
    // at 20. The shape is read now, but the position is the caller's. Subtracting in 64 bits keeps
    // extreme coordinates from overflowing.
    BlendCursor(cursor->Image, image, int64_t{at.X} - left, int64_t{at.Y} - top);
  }
}

AreaSelection X11Desktop::SelectArea() {
  // Dropped first, so that a choice that fails early leaves no older picture behind.
  frozen_ = CaptureBitmap{};
  AreaSelection failed;
  if (!ConnectDisplay(&failed.Problem)) return failed;
  X11Connection* x = Live();
  if (!x) return failed;
  AreaSelection chosen =
      ChooseX11Area(*x, [this, x](std::string* problem) { return FreezeScreen(*x, problem); });
  using Outcome = AreaSelection::Outcome;
  if (chosen.Result == Outcome::Dragged || chosen.Result == Outcome::Clicked) {
    frozen_for_next_capture_ = true;
  } else {
    frozen_ = CaptureBitmap{};
  }
  return chosen;
}

// Runs as the chooser's before_showing callback: false with a reason in `problem` refuses the
// choice.
bool X11Desktop::FreezeScreen(X11Connection& x, std::string* problem) {
  const ScreenSize screen = ReadScreenSize(x);
  try {
    // 24 bits per pixel matches the 3 bytes per pixel that CopyFrozen counts with.
    frozen_.Reset(screen.Width, screen.Height, 24);
  } catch (const std::bad_alloc&) {
    *problem = "out of memory for a picture of the screen";
    return false;
  } catch (const ImageSizeError& error) {
    *problem = error.what();
    return false;
  }
  if (!screen_copy_.Copy(x, 0, 0, frozen_)) {
    // CopyScreen takes any non-empty frozen_ as a finished picture, so a failed copy must not stay
    // in it.
    frozen_ = CaptureBitmap{};
    *problem = "cannot read the screen";
    return false;
  }
  return true;
}

void X11Desktop::CopyFrozen(int32_t left, int32_t top, CaptureBitmap& image) {
  const OnScreenPart part =
      FindOnScreenPart(left, top, image.Width(), image.Height(), frozen_.Width(), frozen_.Height());
  // A part 90 pixels wide at ImageLeft 10 copies 270 bytes to byte 30 of each row. Pixels of the
  // image outside the part are not written here.
  const size_t bytes = static_cast<size_t>(part.Width) * 3;
  for (int32_t y = 0; y < part.Height; ++y) {
    std::memcpy(image.Row(part.ImageTop + y) + size_t{3} * part.ImageLeft,
                frozen_.Row(part.ScreenTop + y) + size_t{3} * part.ScreenLeft, bytes);
  }
  // One picture serves one copy; the next copy reads the live screen.
  frozen_ = CaptureBitmap{};
}

void X11Desktop::Pause(int32_t milliseconds) {
  frozen_ = CaptureBitmap{};  // the screen moves on
  PosixDesktop::Pause(milliseconds);
}

bool X11Desktop::SetClipboardImage(const ClipboardImage& clipboard) {
  X11Connection* x = Live();
  if (!x) return false;
  ClipboardBytes image;
  image.Image = clipboard.Image;
  try {
    // Without an encoder Bmp stays empty, and PutImageOnClipboard then returns false.
    if (clipboard.EncodeBmp) image.Bmp = clipboard.EncodeBmp();
  } catch (const std::exception&) {
    return false;  // image/bmp is the form every requestor can fall back on
  }
  try {
    if (clipboard.EncodePng) image.Png = clipboard.EncodePng();
  } catch (const std::exception&) {
    image.Png.clear();  // offered without image/png
  }
  ClipboardSession session;
  session.SilentManager = silent_clipboard_manager_;
  // The serving child needs none of the screen copy's shared memory.
  session.ForgetInChild = [this] { screen_copy_.ForgetInChild(); };
  const bool put = PutImageOnClipboard(*x, image, session);
  // Stored whether or not the put worked: a manager may have stayed silent although the serving
  // child then took over.
  silent_clipboard_manager_ = session.SilentManager;
  // Some failures, such as a broken connection, leave Problem empty; the caller then learns of
  // them from the result alone.
  if (!put && !session.Problem.empty()) {
    ReportFailureOnce("the image cannot be put on the clipboard: " + session.Problem);
  }
  return put;
}

bool X11Desktop::ShellOpen(const std::string& path) { return XdgOpen(path); }

void X11Desktop::ShowMessageBox(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
  X11Connection* x = Live();
  if (x && ShowX11MessageBox(*x, text, caption, icon)) return;
  // No display to show it on: the text goes to standard output instead.
  PrintMessageLines(text);
}

// Does not connect yet. With DISPLAY unset the name is empty, and X11Connection::Open refuses it
// with a message saying so.
std::unique_ptr<Desktop> CreateX11Desktop() {
  return std::make_unique<X11Desktop>(DisplayNameFromEnvironment());
}

}  // namespace glim
