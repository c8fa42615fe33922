#pragma once

#include <memory>

#include "core/desktop.h"

namespace glim {

// The desktop of the X server named by DISPLAY.
std::unique_ptr<Desktop> CreateX11Desktop();

}  // namespace glim
