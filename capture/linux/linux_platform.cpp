#include "capture/platform.h"
#include "capture/wayland/wayland_platform.h"
#include "capture/x11/x11_desktop.h"

namespace glim {

// A Wayland compositor that can copy its screen comes first: under Wayland
// the X server (Xwayland) shows only X clients. Everything else is X11.
std::unique_ptr<Desktop> CreatePlatformDesktop() {
  if (auto wayland = CreateWaylandDesktop()) return wayland;
  return CreateX11Desktop();
}

// A POSIX shell has split and unquoted the arguments already.
std::optional<std::string> PlatformRawCommandLine() { return std::nullopt; }
std::optional<std::string> PlatformFirstArgument() { return std::nullopt; }

}  // namespace glim
