/*
 * Lets the user drag a rectangle or click a window on a frozen picture of the screen.
 * ChooseWin32Area copies the virtual screen, covers it with a topmost window showing that copy,
 * and runs its own message loop until ChooserProc changes the Result in the shared Chooser. That
 * Chooser lives on the function's stack and is reached through the window's user data, so the
 * window must be destroyed before the function returns. Points are kept in virtual-screen
 * coordinates and shifted to the window's for drawing. After a drag or a click the same picture is
 * handed to the caller.
 */
#include "platform/win32/win32_area_chooser.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "capture/pointer_drag.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_windows.h"

namespace glim {

namespace {

// The outline is a white line between two black ones just outside the
// rectangle, so that it shows on any picture and covers none of it.
constexpr int kOutlineWidth = 3;
constexpr int kLabelPadding = 3;

// What the window procedure and the message loop share. The loop runs while Result is Choosing, so
// setting any other state ends it.
struct Chooser {
  enum class State { Choosing, Dragged, Clicked, Cancelled };
  ScreenBox Screen;  // the virtual screen, which the window covers
  DibSection* Picture = nullptr;
  // Stays true once set: the release that follows sets Result, which ends the loop.
  bool Pressed = false;
  CursorPoint Down, At, Up;
  State Result = State::Choosing;
};

// Turns a mouse message's window position into a virtual-screen point. Screen.Left is negative
// when a monitor stands left of the primary one: with -1920, position 100 becomes -1820.
CursorPoint PointOf(const Chooser& chooser, LPARAM position) {
  return CursorPoint{chooser.Screen.Left + GET_X_LPARAM(position),
                     chooser.Screen.Top + GET_Y_LPARAM(position)};
}

void DrawRubberBand(HDC dc, const Chooser& chooser, int width, int height) {
  const ScreenBox box = DragBox(chooser.Down, chooser.At);
  const int left = box.Left - chooser.Screen.Left, top = box.Top - chooser.Screen.Top;
  const int right = box.Right - chooser.Screen.Left, bottom = box.Bottom - chooser.Screen.Top;
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // Drawn from the outside in: ring 3 black, ring 2 white, ring 1 black. With `left` at 100 the
  // lines fall on x = 97, 98 and 99, so column 100, the first one chosen, stays uncovered.
  for (int ring = kOutlineWidth; ring >= 1; --ring) {
    const RECT edge{left - ring, top - ring, right + ring, bottom + ring};
    FrameRect(dc, &edge, ring == 2 ? white : black);
  }
  // The size, below and right of the rectangle, kept on the screen.
  const std::string text = DragSizeText(box);
  SIZE extent{};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &extent);
  const int label_width = extent.cx + 2 * kLabelPadding;
  const int label_height = extent.cy + 2 * kLabelPadding;
  // On a screen 1920 wide, a label of 60 starts at 1860 at most. The inner max keeps the upper
  // bound from going below 0 when the label is wider than the screen, as std::clamp needs ordered
  // bounds.
  const int x = std::clamp(right + kOutlineWidth + 2, 0, std::max(0, width - label_width));
  const int y = std::clamp(bottom + kOutlineWidth + 2, 0, std::max(0, height - label_height));
  const RECT label{x, y, x + label_width, y + label_height};
  FillRect(dc, &label, black);
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, x + kLabelPadding, y + kLabelPadding, text.data(), static_cast<int>(text.size()));
}

void Paint(HWND window, const Chooser& chooser) {
  PAINTSTRUCT paint;
  // BeginPaint also marks the window as painted; without it Windows would keep sending WM_PAINT.
  const HDC dc = BeginPaint(window, &paint);
  const int width = chooser.Screen.Right - chooser.Screen.Left;
  const int height = chooser.Screen.Bottom - chooser.Screen.Top;
  // Drawn beside the screen first, so the outline never flickers over the picture.
  const HDC back = CreateCompatibleDC(dc);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  if (back && bitmap) {
    const HGDIOBJ old = SelectObject(back, bitmap);
    BitBlt(back, 0, 0, width, height, chooser.Picture->Dc(), 0, 0, SRCCOPY);
    // The same test decides the result on release, so an outline is shown just when letting go
    // there would count as a drag.
    if (chooser.Pressed && !IsClick(chooser.Down, chooser.At)) {
      DrawRubberBand(back, chooser, width, height);
    }
    BitBlt(dc, 0, 0, width, height, back, 0, 0, SRCCOPY);
    // The bitmap has to be out of the context before it can be deleted.
    SelectObject(back, old);
  } else {
    // No memory for a second picture: the frozen screen alone.
    BitBlt(dc, 0, 0, width, height, chooser.Picture->Dc(), 0, 0, SRCCOPY);
  }
  if (bitmap) DeleteObject(bitmap);
  if (back) DeleteDC(back);
  EndPaint(window, &paint);
}

LRESULT CALLBACK ChooserProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // CreateWindowExA's last argument arrives here and is stored for later messages. Messages that
  // come before this one find no Chooser and get the default handling.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* chooser = reinterpret_cast<Chooser*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!chooser) return DefWindowProcA(window, message, w, l);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_PAINT:
      Paint(window, *chooser);
      return 0;
    case WM_LBUTTONDOWN:
      if (!chooser->Pressed) {
        chooser->Pressed = true;
        // At starts at the press point, so a repaint before the next move does not measure from an
        // older position.
        chooser->Down = chooser->At = PointOf(*chooser, l);
        // With the capture, moves and the release still arrive here when the pointer is over
        // another window.
        SetCapture(window);
      }
      return 0;
    case WM_MOUSEMOVE:
      chooser->At = PointOf(*chooser, l);
      if (chooser->Pressed) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP:
      // A release without a press seen here is ignored, such as that of a button already held when
      // the chooser opened.
      if (chooser->Pressed) {
        chooser->Up = PointOf(*chooser, l);
        ReleaseCapture();
        chooser->Result =
            IsClick(chooser->Down, chooser->Up) ? Chooser::State::Clicked : Chooser::State::Dragged;
      }
      return 0;
    case WM_RBUTTONDOWN:
      chooser->Result = Chooser::State::Cancelled;
      return 0;
    case WM_KEYDOWN:
      if (w == VK_ESCAPE) chooser->Result = Chooser::State::Cancelled;
      return 0;
    // Not passed on, since the default handling would destroy the window; the loop ends and its
    // function does that.
    case WM_CLOSE:
      chooser->Result = Chooser::State::Cancelled;
      return 0;
    default:
      return DefWindowProcA(window, message, w, l);
  }
}

bool RegisterChooserClass(HINSTANCE instance) {
  WNDCLASSEXA type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = ChooserProc;
  type.hInstance = instance;
  type.hCursor = LoadCursor(nullptr, IDC_CROSS);
  type.lpszClassName = kWin32ChooserClass;
  // The class stays registered after the first use, so finding it there already counts as success.
  return RegisterClassExA(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

AreaSelection Failure(std::string problem) {
  AreaSelection failed;
  failed.Problem = std::move(problem);
  return failed;
}

}  // namespace

AreaSelection ChooseWin32Area(CaptureBitmap& frozen) {
  // Emptied first, so that a cancel or an early failure does not leave an older picture with the
  // caller.
  frozen = CaptureBitmap{};
  const ScreenBox screen = Win32VirtualScreen();
  const int width = screen.Right - screen.Left, height = screen.Bottom - screen.Top;
  ScreenDc screen_dc;
  if (!screen_dc.Get() || width <= 0 || height <= 0) return Failure("cannot read the screen");
  // The picture is the screen as it was before the chooser showed.
  DibSection picture(screen_dc.Get(), width, height);
  if (!picture.Ok()) return Failure("out of memory for a picture of the screen");
  // The source corner may be negative; it lands at (0, 0) of the picture.
  if (!BitBlt(picture.Dc(), 0, 0, width, height, screen_dc.Get(), screen.Left, screen.Top,
              SRCCOPY)) {
    return Failure("cannot read the screen");
  }
  // GDI may queue its drawing; this completes the copy before the picture's rows are read straight
  // from memory further down.
  GdiFlush();

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterChooserClass(instance)) {
    return Failure("cannot show the area chooser: " + LastErrorText());
  }
  Chooser chooser;
  chooser.Screen = screen;
  chooser.Picture = &picture;
  // A tool window: no button on the task bar, and nothing else over it.
  const HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kWin32ChooserClass,
                                      "glim area chooser", WS_POPUP, screen.Left, screen.Top, width,
                                      height, nullptr, nullptr, instance, &chooser);
  if (!window) return Failure("cannot show the area chooser: " + LastErrorText());
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  // Without the keyboard focus, Escape would not reach the window.
  SetFocus(window);
  UpdateWindow(window);
  MSG message;
  while (chooser.Result == Chooser::State::Choosing) {
    // No window filter, so this thread's other windows still get their messages while the user
    // chooses.
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    // GetMessage gives 0 for WM_QUIT and -1 for an error. The quit message is posted again because
    // this loop has taken it from the queue, and an outer loop still has to see it.
    if (got <= 0) {
      // The session ends (WM_QUIT), or the queue failed: nothing was chosen.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      chooser.Result = Chooser::State::Cancelled;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DestroyWindow(window);

  AreaSelection chosen;
  switch (chooser.Result) {
    case Chooser::State::Dragged:
      chosen.Result = AreaSelection::Outcome::Dragged;
      chosen.Box = DragBox(chooser.Down, chooser.Up);
      break;
    case Chooser::State::Clicked: {
      // The chooser's window is gone: the window found is the user's.
      chosen.Result = AreaSelection::Outcome::Clicked;
      const HWND under = WindowFromPoint(POINT{chooser.Up.X, chooser.Up.Y});
      // The point may hit a child such as a button; GA_ROOT climbs to its top-level window. Over
      // the bare desktop the outcome is still Clicked, with Window left at its default.
      const HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
      if (top && top != GetDesktopWindow()) {
        chosen.Window = static_cast<WindowId>(reinterpret_cast<uintptr_t>(top));
      }
      break;
    }
    // Returns before the picture is copied, so `frozen` stays empty.
    default:
      chosen.Result = AreaSelection::Outcome::Cancelled;
      return chosen;
  }
  // The capture that follows is cut from the picture the user chose on.
  try {
    // An allocation or size error here turns a choice already made into a failure, as the capture
    // could not be cut without the picture.
    frozen.Reset(width, height, 24);
  } catch (const std::bad_alloc&) {
    return Failure("out of memory for a picture of the screen");
  } catch (const ImageSizeError& error) {
    return Failure(error.what());
  }
  // Pixel bytes only, without row padding: 1366 pixels are 4098 bytes, while a DIB row takes 4100.
  // Copying row by row lets the two bitmaps differ in row length.
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) std::memcpy(frozen.Row(y), picture.Row(y), row_bytes);
  return chosen;
}

}  // namespace glim
