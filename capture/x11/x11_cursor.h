#pragma once

#include <optional>

#include "capture/x11/x11_connection.h"
#include "core/desktop.h"

namespace glim {

// The cursor the user sees, whichever client set it (XFixes GetCursorImage):
// position, hot spot and premultiplied ARGB pixels. Nothing when the server
// has no XFixes or the connection fails.
std::optional<CursorImage> ReadCursorImage(X11Connection& x);

}  // namespace glim
