#include "capture/platform.h"
#include "capture/x11/x11_desktop.h"

namespace glim {

std::unique_ptr<Desktop> CreatePlatformDesktop() { return CreateX11Desktop(); }

// A POSIX shell has split and unquoted the arguments already.
std::optional<std::string> PlatformRawCommandLine() { return std::nullopt; }
std::optional<std::string> PlatformFirstArgument() { return std::nullopt; }

}  // namespace glim
