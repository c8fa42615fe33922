#pragma once

#include <memory>

#include "core/desktop.h"

namespace glim {

// The desktop of the Wayland compositor named by WAYLAND_DISPLAY when it can
// be reached and offers screen copy; nullptr otherwise, so the caller can
// fall back to another backend. With `required` (the user asked for it), the
// desktop is made whatever the session has, and its services report what is
// missing when they are used.
std::unique_ptr<Desktop> CreateWaylandDesktop(bool required);

}  // namespace glim
