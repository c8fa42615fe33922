#pragma once

#include <optional>

#include "capture/cursor_overlay.h"
#include "core/desktop.h"
#include "platform/x11/x11_connection.h"

namespace glim {

struct X11Cursor {
  CursorPoint At;  // the pointer's position on the screen
  CursorImage Image;
};

// The cursor the user sees, whichever client set it (XFixes GetCursorImage):
// position, hot spot and premultiplied ARGB pixels. Nothing when the server
// has no XFixes or the connection fails.
std::optional<X11Cursor> ReadCursorImage(X11Connection& x);

}  // namespace glim
