#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/desktop.h"

namespace glim {

// The platform the program was built for. Each backend folder implements
// these once; the build links exactly one of them.

// The first step of main(), before anything opens a file or a connection:
// on POSIX systems descriptors 0 to 2 are made open (see
// platform/posix/standard_descriptors.h); nothing on Windows.
void PlatformStartUp();

// The desktop the program runs on.
std::unique_ptr<Desktop> CreatePlatformDesktop();

// The process's raw command line where the system hands one over (Windows),
// nothing where a shell has split it already (POSIX: the entry rebuilds it).
std::optional<std::string> PlatformRawCommandLine();

// With a raw command line: its first argument, split by the platform's rules.
std::optional<std::string> PlatformFirstArgument();

}  // namespace glim
