#pragma once

#include <vector>

#include "core/capture_rect.h"
#include "platform/x11/x11_connection.h"

namespace glim {

// The RandR monitors of the screen (RandR 1.5), the primary one first, the
// others in the server's order; empty when the server has no RandR 1.5.
std::vector<ScreenBox> ReadMonitors(X11Connection& x);

}  // namespace glim
