#pragma once

#include <string>

#include "core/desktop.h"
#include "platform/x11/x11_connection.h"

namespace glim {

// A small window with the text, the caption as its title, an OK button and,
// for a warning, a warning sign. Returns when the button, Enter, Escape or the
// window manager closes it; false when it could not be shown at all.
[[nodiscard]] bool ShowX11MessageBox(X11Connection& x, const std::string& text,
                                     const std::string& caption, MessageIcon icon);

}  // namespace glim
