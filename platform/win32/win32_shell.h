#pragma once

#include <string>

#include "core/desktop.h"

namespace glim {

// Opens `path` with the program the shell associates with it; false when
// the shell reports failure.
bool OpenWithShell(const std::string& path);

// A modal box owned by the desktop window with one OK button; returns when
// it is closed.
void ShowWin32MessageBox(const std::string& text, const std::string& caption, MessageIcon icon);

// The full path of the running program.
std::string Win32ProgramPath();

}  // namespace glim
