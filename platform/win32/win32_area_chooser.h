#pragma once

#include "core/capture_bitmap.h"
#include "core/display.h"

namespace glim {

// The window class of the chooser's window, by which window lists (and the
// tests) know it.
inline constexpr char kWin32ChooserClass[] = "GlimAreaChooser";

// Lets the user choose an area of the virtual screen with the mouse. The
// screen is copied first into `frozen` (the virtual screen's size, 24 bits);
// a topmost tool window over every monitor then shows that picture with a
// crosshair cursor, and the rectangle being dragged as a GDI outline with its
// size. Escape or the right button cancels. A click answers the top-level
// window under the pointer, looked for once the chooser's window is gone.
// Waits as long as the user takes.
AreaSelection ChooseWin32Area(CaptureBitmap& frozen);

}  // namespace glim
