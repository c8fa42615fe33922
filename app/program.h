#pragma once

#include <optional>
#include <string>

#include "app/option_list.h"
#include "core/desktop.h"

namespace glim {

// The process's command line as the entry sees it: the options already split
// (POSIX, where the shell split them), or else the whole text the tokenizer
// reads (Windows); and the first argument split by the platform's rules.
struct ProcessCommandLine {
  std::string Text;
  std::string FirstArgument;
  bool HasFirstArgument = false;
  std::optional<OptionList> Options;
};

// Runs a script file or the command line; returns the exit status: 0, or 1
// when a save failed or a job could not reach the display.
int RunProgram(Desktop& desktop, const ProcessCommandLine& command_line);

}  // namespace glim
