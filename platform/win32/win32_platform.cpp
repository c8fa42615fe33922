// What the program takes from Windows before any desktop service: the
// desktop itself and the command line as the system handed it over.
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/win32_desktop.h"

namespace glim {

// Windows gives a GUI program no standard handles unless the caller does;
// the desktop's writes check their handle themselves.
void PlatformStartUp() {}

std::unique_ptr<Desktop> CreatePlatformDesktop() { return std::make_unique<Win32Desktop>(); }

std::optional<std::string> PlatformRawCommandLine() {
  const char* line = GetCommandLineA();
  return std::string(line ? line : "");
}

std::optional<std::string> PlatformFirstArgument() {
  // The C runtime has split the same line by the Microsoft C rules (blanks
  // separate, double quotes group, backslashes escape a quote); wildcards
  // are not expanded (MinGW-w64's default).
  if (__argc < 2 || __argv == nullptr || __argv[1] == nullptr) return std::nullopt;
  return std::string(__argv[1]);
}

}  // namespace glim
