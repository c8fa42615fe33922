#pragma once

#include <memory>

#include "core/desktop.h"

namespace glim {

// The portal's desktop for a Wayland session whose compositor offers no
// screen copy of its own: when WAYLAND_DISPLAY names a compositor that can
// be reached and the session bus has a desktop portal; nullptr otherwise.
// With `required` (the user asked for it), the desktop is made whatever the
// session has, and its services report what is missing when they are used.
std::unique_ptr<Desktop> CreatePortalDesktop(bool required);

}  // namespace glim
