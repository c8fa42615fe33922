#include "platform/win32/win32_cursor.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/win32_gdi.h"

namespace glim {

std::optional<CursorPoint> ReadWin32CursorPosition() {
  POINT p{};
  if (!GetCursorPos(&p)) return std::nullopt;
  return CursorPoint{p.x, p.y};
}

namespace {

// The cursor set by the thread that owns the window under `at`.
HCURSOR CursorSeenAt(CursorPoint at) {
  HCURSOR cursor = GetCursor();
  const HWND window = WindowFromPoint(POINT{at.X, at.Y});
  const DWORD owner = window ? GetWindowThreadProcessId(window, nullptr) : 0;
  const DWORD self = GetCurrentThreadId();
  if (owner != 0 && owner != self && AttachThreadInput(self, owner, TRUE)) {
    cursor = GetCursor();
    AttachThreadInput(self, owner, FALSE);
  }
  return cursor;
}

// The size DrawIcon gives a cursor: the system's icon size (it draws with
// DI_DEFAULTSIZE), or the cursor's own when that is larger.
SIZE DrawnSize(const ICONINFO& info) {
  SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
  BITMAP b{};
  if (info.hbmColor && GetObjectA(info.hbmColor, sizeof b, &b)) {
    size.cx = std::max<LONG>(size.cx, b.bmWidth);
    size.cy = std::max<LONG>(size.cy, b.bmHeight);
  } else if (info.hbmMask && GetObjectA(info.hbmMask, sizeof b, &b)) {
    // A monochrome cursor's mask holds the AND plane above the XOR plane.
    size.cx = std::max<LONG>(size.cx, b.bmWidth);
    size.cy = std::max<LONG>(size.cy, b.bmHeight / 2);
  }
  return size;
}

}  // namespace

void DrawWin32Cursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top) {
  if (image.BitsPerPixel() != 24 || image.Empty()) return;
  const HCURSOR cursor = CursorSeenAt(at);
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return;
  const SIZE size = DrawnSize(info);
  // The cursor's top-left corner in image pixels, in 64 bits: the point and
  // the image's origin may lie far apart.
  const int64_t x = int64_t{at.X} - left - info.xHotspot;
  const int64_t y = int64_t{at.Y} - top - info.yHotspot;
  // DrawIcon works on the pixels under the cursor, copied into a small DIB
  // and back: the AND and XOR planes of monochrome cursors act on what was
  // there, and a huge image needs no second copy of itself.
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + size.cx, image.Width());
  const int64_t y1 = std::min<int64_t>(y + size.cy, image.Height());
  if (x0 < x1 && y0 < y1) {
    ScreenDc screen;
    DibSection under(screen.Get(), size.cx, size.cy);
    if (under.Ok()) {
      const size_t column = static_cast<size_t>(x0 - x) * 3;
      const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
      for (int64_t row = y0; row < y1; ++row) {
        std::memcpy(under.Row(static_cast<int>(row - y)) + column,
                    image.Row(static_cast<int>(row)) + x0 * 3, bytes);
      }
      if (DrawIcon(under.Dc(), 0, 0, cursor)) {
        GdiFlush();
        for (int64_t row = y0; row < y1; ++row) {
          std::memcpy(image.Row(static_cast<int>(row)) + x0 * 3,
                      under.Row(static_cast<int>(row - y)) + column, bytes);
        }
      }
    }
  }
  // GetIconInfo hands out copies of the cursor's bitmaps.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
}

}  // namespace glim
