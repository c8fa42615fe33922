#pragma once

#include <optional>

#include "core/desktop.h"

namespace glim {

// What users of POSIX tools expect: when the only argument is "--help" or
// "-h", the usage goes to standard output; when it is "--version", the
// version text. Returns the exit status then; nothing for every other command
// line, which is read as glim reads all command lines.
std::optional<int> AnswerPosixFlag(int argc, const char* const* argv, Desktop& desktop);

}  // namespace glim
