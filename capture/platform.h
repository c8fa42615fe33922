#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/desktop.h"

namespace glim {

// The platform the program was built for. Each backend folder implements
// these once; the build links exactly one of them.

// The desktop the program runs on.
std::unique_ptr<Desktop> CreatePlatformDesktop();

// The process's raw command line where the system hands one over (Windows),
// nothing where a shell has split it already (POSIX: the entry rebuilds it).
std::optional<std::string> PlatformRawCommandLine();

// With a raw command line: its first argument, split by the platform's rules.
std::optional<std::string> PlatformFirstArgument();

}  // namespace glim
