#pragma once

#include <cstdint>
#include <optional>

#include "core/capture_bitmap.h"
#include "core/desktop.h"

namespace glim {

// Where the pointer is on the screen; nothing when it cannot be read.
std::optional<CursorPoint> ReadWin32CursorPosition();

// Draws the cursor the user sees at `at` into the 24-bit `image`, whose pixel
// (0, 0) is the screen point (left, top). Over another program's window that
// is the cursor its thread has set (a text beam over an edit field), read by
// sharing that thread's input state for a moment; otherwise this thread's own.
void DrawWin32Cursor(CaptureBitmap& image, CursorPoint at, int32_t left, int32_t top);

}  // namespace glim
