#pragma once

#include "app/program.h"

namespace glim {

// A POSIX shell has already split and unquoted the arguments, so they are not
// joined and split again: each argument that begins with "/" is one option,
// taken byte for byte (double quotes, blanks, "/" and "=" included), and
// nothing inside it can become another option. An argument without the "/"
// continues the option before it after one blank, as on a typed line
// (`glim /win=Quarterly Report`); one before the first option is not read.
ProcessCommandLine PosixCommandLine(int argc, const char* const* argv);

}  // namespace glim
