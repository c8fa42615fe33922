#include "app/program.h"

namespace glim {

int RunProgram(Desktop&, const ProcessCommandLine&) { return 0; }

}  // namespace glim
