#pragma once

#include "core/display.h"
#include "core/system.h"

namespace glim {

// Everything the program runs on: the display and the operating system.
// Implemented by the X11, Wayland, portal and Win32 backends and by the
// tests' scripted desktop. Parts that need only one half take only that one
// (the image writers see the System alone).
class Desktop : public Display, public System {};

}  // namespace glim
