#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/escaped_text.h"
#include "core/product.h"
#include "core/quoted_name.h"
#include "platform/platform.h"
#include "platform/portal/portal_platform.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_desktop.h"

namespace glim {

void PlatformStartUp() { OpenStandardDescriptors(); }

// GLIM_DESKTOP names the desktop when the user wants another than the one
// chosen below: "x11" (the X clients of Xwayland), "wayland" or "portal".
// Otherwise a Wayland compositor that can copy its screen comes first: under
// Wayland the X server (Xwayland) shows only X clients. A Wayland session
// whose compositor cannot (GNOME, KDE) takes the screen from the desktop
// portal. Everything else is X11.
std::unique_ptr<Desktop> CreatePlatformDesktop() {
  const char* named = std::getenv("GLIM_DESKTOP");
  const std::string choice = named ? named : "";
  if (choice == "x11") return CreateX11Desktop();
  if (choice == "wayland") return CreateWaylandDesktop(true);
  if (choice == "portal") return CreatePortalDesktop(true);
  if (!choice.empty()) {
    // The variable comes from outside: escaped and cut as every other name.
    const std::string line =
        EscapedText(std::string(kMessagePrefix) + "GLIM_DESKTOP=" + QuotedName(choice) +
                    " is none of x11, wayland and portal; the desktop is "
                    "chosen as without it") +
        "\n";
    std::fputs(line.c_str(), stderr);
  }
  if (auto wayland = CreateWaylandDesktop(false)) return wayland;
  if (auto portal = CreatePortalDesktop(false)) return portal;
  return CreateX11Desktop();
}

// A POSIX shell has split and unquoted the arguments already.
std::optional<std::string> PlatformRawCommandLine() { return std::nullopt; }
std::optional<std::string> PlatformFirstArgument() { return std::nullopt; }

}  // namespace glim
