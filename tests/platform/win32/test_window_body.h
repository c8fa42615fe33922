/*
 * Shows a window whose pixels follow from their position and a base value, so that a capture of it
 * can be checked pixel by pixel. RunTestWindow puts the base and the cursor into globals before
 * the window exists, since WindowProc gets only the message's own arguments; WM_PAINT then leads
 * to PaintPattern, which reads the base. Windows of one process share these globals and so one
 * picture and cursor. The calling thread stays in the message loop until WM_DESTROY posts the quit
 * message.
 */
#pragma once

// The test window's code, shared by glim_test_window.exe and the tests that
// need the window on a thread of their own process.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/platform/win32/test_cursor.h"
#include "tests/platform/win32/test_pattern.h"

namespace glim::test {

namespace test_window {

inline uint8_t g_base = 0;
inline HCURSOR g_cursor = nullptr;

inline void PaintPattern(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right;
  const int h = client.bottom;
  if (w > 0 && h > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so row 0 of the buffer is the top of
    // the client area.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const PatternColor c = PatternAt(x, y, g_base);
        pixels[static_cast<size_t>(y) * w + x] = (uint32_t{c.Red} << 16) | (c.Green << 8) | c.Blue;
      }
    }
    SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
  }
  EndPaint(window, &paint);
}

inline LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintPattern(window);
      return 0;
    // Claims the background as erased: PaintPattern covers the whole client area, and a fill
    // before it would only flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      if (g_cursor && LOWORD(lparam) == HTCLIENT) {
        SetCursor(g_cursor);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace test_window

// Registers the class, creates, shows and paints the window, then calls
// `ready` and runs its message loop until the window is closed.
template <typename Ready>
int RunTestWindow(const char* title, int left, int top, int width, int height, int base,
                  bool maximized, bool cursor, bool edit, Ready ready) {
  test_window::g_base = static_cast<uint8_t>(base);
  // Made before the class is registered, which takes it as the class cursor.
  if (cursor) test_window::g_cursor = CreateTestCursor();
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = &test_window::WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor =
      test_window::g_cursor ? test_window::g_cursor : LoadCursor(nullptr, IDC_ARROW);
  window_class.lpszClassName = "GlimTestWindow";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, "GlimTestWindow", title, WS_OVERLAPPEDWINDOW, left, top, width,
                                height, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  if (edit) {
    RECT client;
    GetClientRect(window, &client);
    CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, window,
                    nullptr, instance, nullptr);
  }
  ShowWindow(window, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Paints now, without waiting for the message loop, so the picture is drawn before `ready` is
  // called.
  UpdateWindow(window);
  SetForegroundWindow(window);
  // WM_SETCURSOR comes when the mouse moves; this covers a pointer already at rest over the
  // window.
  if (test_window::g_cursor) SetCursor(test_window::g_cursor);
  ready(window);
  MSG message;
  // GetMessageA gives 0 for the quit message and -1 on an error; both end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace glim::test
