#pragma once

#include <functional>
#include <string>

#include "core/display.h"
#include "platform/x11/x11_connection.h"

namespace glim {

// The name (WM_NAME) of the windows shown while the user chooses an area:
// window lists that show override-redirect windows, and the tests, know them by it.
inline constexpr char kX11ChooserWindowName[] = "glim area chooser";

// Lets the user choose an area of the X screen with the pointer. Takes the
// pointer and the keyboard with a crosshair cursor; once both are held, and
// before anything of its own shows, calls `before_showing`, which may refuse
// with a reason. While the left button is held down the rectangle shows as
// an outline of four thin override-redirect windows with its size in a
// fifth, which needs no compositor. A click answers the client window under
// the pointer. Waits for the user as long as it takes; ends when the
// connection breaks. Everything taken and made is given back before it returns.
AreaSelection ChooseX11Area(X11Connection& x,
                            const std::function<bool(std::string* problem)>& before_showing);

}  // namespace glim
