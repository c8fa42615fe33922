#pragma once

#include <string>

#include "core/desktop.h"

namespace glim {

// The process's command line as the entry sees it: the whole text the
// tokenizer reads, and the first argument split by the platform's rules.
struct ProcessCommandLine {
  std::string Text;
  std::string FirstArgument;
  bool HasFirstArgument = false;
};

// Runs a script file or the command line; returns the exit status: 0, or 1
// when a save failed or a job could not reach the display.
int RunProgram(Desktop& desktop, const ProcessCommandLine& command_line);

}  // namespace glim
