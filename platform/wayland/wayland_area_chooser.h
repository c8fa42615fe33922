#pragma once

#include <cstdint>
#include <string>

#include "core/display.h"

namespace glim {

// What the user did on the chooser's overlay, in the compositor's layout.
struct WaylandGesture {
  enum class Kind { Dragged, Clicked, Cancelled, Failed } What = Kind::Failed;
  CursorPoint Down;  // where the left button went down and came up
  CursorPoint Up;
  std::string Problem;  // Failed: why
};

// Lets the user choose an area on a wlroots compositor: a connection of its
// own puts an overlay surface (zwlr_layer_shell_v1, with the keyboard taken
// exclusively) on every output, dims the screen, shows a crosshair cursor
// and, while the left button is down, the rectangle as a clear area in an
// outline with its size, all drawn into shared memory. Waits as long as the
// user takes; ends when the connection breaks. Before it returns the
// overlay is gone and the compositor has taken that in, so a screen copy
// asked for afterwards shows none of it.
WaylandGesture ChooseWaylandArea(const std::string& display_name);

}  // namespace glim
