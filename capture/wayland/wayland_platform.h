#pragma once

#include <memory>

#include "core/desktop.h"

namespace glim {

// The desktop of the Wayland compositor named by WAYLAND_DISPLAY when it can
// be reached and offers screen copy; nullptr otherwise, so the caller can
// fall back to another backend.
std::unique_ptr<Desktop> CreateWaylandDesktop();

}  // namespace glim
