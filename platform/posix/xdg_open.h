#pragma once

#include <string>

namespace glim {

// Opens a file with the desktop's preferred program: runs `xdg-open PATH`
// directly, never through a shell, and waits for it. False when it cannot be
// started or exits with a status other than 0.
[[nodiscard]] bool XdgOpen(const std::string& path);

}  // namespace glim
