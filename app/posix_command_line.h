#pragma once

#include "app/program.h"

namespace glim {

// A POSIX shell has already split and unquoted the arguments; rebuild the one
// text a Windows user would have typed: the program's file name without its
// folder, then each argument after one blank, a "/name=value" whose value holds
// a blank or a "/" (and no double quote) written as /name="value".
ProcessCommandLine RebuildPosixCommandLine(int argc, const char* const* argv);

}  // namespace glim
